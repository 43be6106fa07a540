#include "desktop/shell/browser_rules.h"

#include <gtest/gtest.h>

#include <set>

namespace mirvale::shell {
namespace {

TEST(NewTokenTest, SixtyFourLowercaseHexDigitsNewEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const auto token = NewToken();
    ASSERT_TRUE(token.has_value()) << token.error().message();
    ASSERT_EQ(token->size(), 64u);
    for (char c : *token) {
      EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << *token;
    }
    seen.insert(*token);
  }
  EXPECT_EQ(seen.size(), 50u);
}

TEST(ConstantTimeEqualTest, Table) {
  static const struct {
    const char* a;
    const char* b;
    bool want;
  } cases[] = {
      {"", "", true},          {"abc", "abc", true},  {"abc", "abd", false},
      {"abc", "xbc", false},   {"abc", "ab", false},  {"ab", "abc", false},
      {"abc", "ABC", false},   {"", "a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConstantTimeEqual(c.a, c.b), c.want) << c.a << " vs " << c.b;
  }
}

TEST(FindCookieTest, Table) {
  static const struct {
    const char* header;
    const char* want;  // nullptr: absent
  } cases[] = {
      {"mirvale_token=abc", "abc"},
      {"a=1; mirvale_token=abc; b=2", "abc"},
      {"a=1;mirvale_token=abc", "abc"},
      {"  mirvale_token = abc  ", "abc"},
      {"mirvale_token=\"abc\"", "abc"},
      {"mirvale_token=", ""},
      {"xmirvale_token=abc", nullptr},
      {"mirvale_token_x=abc", nullptr},
      {"mirvale_token", nullptr},
      {"", nullptr},
      {"a=mirvale_token=abc", nullptr},
      {"mirvale_token=first; mirvale_token=second", "first"},
  };
  for (const auto& c : cases) {
    const auto got = FindCookie(c.header, kTokenCookie);
    if (c.want == nullptr) {
      EXPECT_FALSE(got.has_value()) << "header " << c.header;
    } else {
      ASSERT_TRUE(got.has_value()) << "header " << c.header;
      EXPECT_EQ(*got, c.want) << "header " << c.header;
    }
  }
}

TEST(TokenCookieTest, CarriesTheAttributes) {
  EXPECT_EQ(TokenCookie("abc"), "mirvale_token=abc; Path=/; HttpOnly; SameSite=Strict");
}

TEST(HostAndOriginTest, Table) {
  static const struct {
    const char* value;
    bool host;
    bool origin;
  } cases[] = {
      {"127.0.0.1:8123", true, false},
      {"localhost:8123", true, false},
      {"LocalHost:8123", true, false},
      {"http://127.0.0.1:8123", false, true},
      {"http://localhost:8123", false, true},
      {"127.0.0.1", false, false},
      {"127.0.0.1:81234", false, false},
      {"127.0.0.1:812", false, false},
      {"127.0.0.1:08123", false, false},
      {"127.0.0.2:8123", false, false},
      {"evil.com:8123", false, false},
      {"localhost.evil.com:8123", false, false},
      {"[::1]:8123", false, false},
      {"", false, false},
      {"https://127.0.0.1:8123", false, false},
      {"http://127.0.0.1:8123/", false, false},
      {"http://evil.com:8123", false, false},
      {"null", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HostAllowed(c.value, 8123), c.host) << "host " << c.value;
    EXPECT_EQ(OriginAllowed(c.value, 8123), c.origin) << "origin " << c.value;
  }
}

TEST(IsJsonContentTypeTest, Table) {
  static const struct {
    const char* value;
    bool want;
  } cases[] = {
      {"application/json", true},
      {"application/json; charset=utf-8", true},
      {"Application/JSON", true},
      {" application/json ", true},
      {"text/plain", false},
      {"application/x-www-form-urlencoded", false},
      {"application/jsonx", false},
      {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsJsonContentType(c.value), c.want) << c.value;
  }
}

}  // namespace
}  // namespace mirvale::shell
