#include "desktop/shell/browser_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <vector>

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

TEST(FindCookiesTest, Table) {
  static const struct {
    const char* header;
    std::vector<std::string_view> want;
  } cases[] = {
      {"mirvale_token_8123=abc", {"abc"}},
      {"a=1; mirvale_token_8123=abc; b=2", {"abc"}},
      {"a=1;mirvale_token_8123=abc", {"abc"}},
      {"  mirvale_token_8123 = abc  ", {"abc"}},
      {"mirvale_token_8123=\"abc\"", {"abc"}},
      {"mirvale_token_8123=", {""}},
      {"xmirvale_token_8123=abc", {}},
      {"mirvale_token_81234=abc", {}},
      {"mirvale_token=abc", {}},
      {"mirvale_token_8123", {}},
      {"", {}},
      {"a=mirvale_token_8123=abc", {}},
      // A cookie planted under the same name comes first; the real one must still be seen.
      {"mirvale_token_8123=planted; mirvale_token_8123=real", {"planted", "real"}},
      {"mirvale_token_8123=a; other=b; mirvale_token_8123=c", {"a", "c"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindCookies(c.header, "mirvale_token_8123"), c.want) << "header " << c.header;
  }
}

TEST(TokenCookieTest, NameCarriesThePortAndTheAttributesStay) {
  EXPECT_EQ(TokenCookieName(8123), "mirvale_token_8123");
  EXPECT_EQ(TokenCookie("abc", 8123), "mirvale_token_8123=abc; Path=/; HttpOnly; SameSite=Strict");
  EXPECT_EQ(TokenCookie("abc", 80), "mirvale_token_80=abc; Path=/; HttpOnly; SameSite=Strict");
}

TEST(HostAndOriginTest, Table) {
  static const struct {
    const char* value;
    int port;
    bool host;
    bool origin;
  } cases[] = {
      {"127.0.0.1:8123", 8123, true, false},
      {"localhost:8123", 8123, true, false},
      {"LocalHost:8123", 8123, true, false},
      {"http://127.0.0.1:8123", 8123, false, true},
      {"http://localhost:8123", 8123, false, true},
      {"127.0.0.1", 8123, false, false},
      {"http://127.0.0.1", 8123, false, false},
      {"127.0.0.1:81234", 8123, false, false},
      {"127.0.0.1:812", 8123, false, false},
      {"127.0.0.1:08123", 8123, false, false},
      {"127.0.0.2:8123", 8123, false, false},
      {"evil.com:8123", 8123, false, false},
      {"localhost.evil.com:8123", 8123, false, false},
      {"[::1]:8123", 8123, false, false},
      {"", 8123, false, false},
      {"https://127.0.0.1:8123", 8123, false, false},
      {"http://127.0.0.1:8123/", 8123, false, false},
      {"http://evil.com:8123", 8123, false, false},
      {"null", 8123, false, false},
      // Browsers leave the default port out of Host and Origin.
      {"127.0.0.1", 80, true, false},
      {"localhost", 80, true, false},
      {"127.0.0.1:80", 80, true, false},
      {"http://127.0.0.1", 80, false, true},
      {"http://LOCALHOST", 80, false, true},
      {"http://127.0.0.1:80", 80, false, true},
      {"127.0.0.1:", 80, false, false},
      {"http://127.0.0.1:", 80, false, false},
      {"evil.com", 80, false, false},
      {"http://evil.com", 80, false, false},
      {"127.0.0.1:8080", 80, false, false},
      {"https://127.0.0.1", 80, false, false},
      {"http://127.0.0.1/", 80, false, false},
      {"", 80, false, false},
      {"http://", 80, false, false},
      {"localhost", 8080, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HostAllowed(c.value, c.port), c.host) << "host " << c.value << " port " << c.port;
    EXPECT_EQ(OriginAllowed(c.value, c.port), c.origin)
        << "origin " << c.value << " port " << c.port;
  }
}

TEST(ParseContentLengthTest, Table) {
  static const struct {
    const char* value;
    std::optional<std::uint64_t> want;
  } cases[] = {
      {"0", 0},
      {"65536", 65536},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"1,1", std::nullopt},
      {"0x10", std::nullopt},
      {"abc", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseContentLength(c.value), c.want) << c.value;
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
