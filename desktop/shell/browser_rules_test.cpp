/*
 * Table-driven tests of the request rules the loopback browser server relies on: random token
 * generation, constant-time string comparison, reading raw header values from an unparsed request
 * head, checking Host and Origin against the bound port, and parsing Content-Length and
 * Content-Type. Each test walks a static table of inputs and expected results, and the tests share
 * no state.
 */
#include "desktop/shell/browser_rules.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <vector>

namespace mirvale::shell {
namespace {

// Fifty calls give a statistical check that tokens do not repeat, beside the format check on each
// one.
TEST(NewTokenTest, SixtyFourLowercaseHexDigitsNewEachTime) {
  std::set<std::string> seen;
  for (int i = 0; i < 50; ++i) {
    const auto token = NewToken();
    // ASSERT rather than EXPECT, because dereferencing a token that holds an error would be
    // invalid.
    ASSERT_TRUE(token.has_value()) << token.error().message();
    ASSERT_EQ(token->size(), 64u);
    for (char c : *token) {
      EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) << *token;
    }
    seen.insert(*token);
  }
  // Any repeated token collapses in the set, so a size below 50 means a duplicate.
  EXPECT_EQ(seen.size(), 50u);
}

// The cases cover equal strings, a difference at the last and the first byte, unequal lengths in
// both orders, case alone, and empty against non-empty.
TEST(ConstantTimeEqualTest, Table) {
  static const struct {
    const char* a;
    const char* b;
    bool want;
  } cases[] = {
      {"", "", true},       {"abc", "abc", true}, {"abc", "abd", false}, {"abc", "xbc", false},
      {"abc", "ab", false}, {"ab", "abc", false}, {"abc", "ABC", false}, {"", "a", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ConstantTimeEqual(c.a, c.b), c.want) << c.a << " vs " << c.b;
  }
}

// Values come back in header order with surrounding spaces and tabs trimmed, and the name is
// matched without regard to case. A line counts only when it is not the request line and the name
// is followed directly by a colon.
TEST(RawHeaderValuesTest, Table) {
  static const struct {
    const char* head;
    std::vector<std::string_view> want;
  } cases[] = {
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1:8123\r\n\r\n", {"127.0.0.1:8123"}},
      {"GET / HTTP/1.1\r\nhOsT:127.0.0.1:8123 \t\r\n\r\n", {"127.0.0.1:8123"}},
      // As sent: never percent-decoded.
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1%3a8123\r\n\r\n", {"127.0.0.1%3a8123"}},
      {"GET / HTTP/1.1\r\nHost: a\r\nX: 1\r\nHost: b\r\n\r\n", {"a", "b"}},
      // A bare line feed ends a line too.
      {"GET / HTTP/1.1\r\nX: 1\nHost: b\r\n\r\n", {"b"}},
      {"GET / HTTP/1.1\r\nHost:\r\n\r\n", {""}},
      // Not the field: another name, a space before the colon, the request line itself.
      {"GET / HTTP/1.1\r\nHosts: a\r\nHost : b\r\n X-Host: c\r\n\r\n", {}},
      {"Host: a\r\n\r\n", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RawHeaderValues(c.head, "Host"), c.want) << "head " << c.head;
  }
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

// Only plain decimal digits are accepted, leading zeros included. "18446744073709551615" is
// UINT64_MAX, and one more overflows to nullopt.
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

// The media type is compared without regard to case or surrounding spaces, and parameters after
// ';' are ignored. A longer name such as "application/jsonx" is refused.
TEST(IsJsonContentTypeTest, Table) {
  static const struct {
    const char* value;
    bool want;
  } cases[] = {
      {"application/json", true},   {"application/json; charset=utf-8", true},
      {"Application/JSON", true},   {" application/json ", true},
      {"text/plain", false},        {"application/x-www-form-urlencoded", false},
      {"application/jsonx", false}, {"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsJsonContentType(c.value), c.want) << c.value;
  }
}

}  // namespace
}  // namespace mirvale::shell
