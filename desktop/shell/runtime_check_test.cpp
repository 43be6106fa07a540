/*
 * Table tests for the portable decisions: comparing version numbers, the recent-enough test with
 * its pre-release suffix, and which bootstrapper addresses are allowed.
 */
#include "desktop/shell/runtime_check.h"

#include <gtest/gtest.h>

namespace mirvale::shell {
namespace {

TEST(RuntimeCheckTest, CompareVersions) {
  // 18446744073709551615 is the largest unsigned long long, so it still parses. A sign, an empty
  // field or a trailing word makes the comparison undecidable rather than ordered.
  static const struct {
    const char* a;
    const char* b;
    std::optional<int> want;
  } cases[] = {
      {"94.0.992.31", "94.0.992.31", 0},
      {"94.0.992.31", "94.0.992.4", 1},  // numeric, not text
      {"94.0.992.31", "100.0.0.0", -1},
      {"94.0.992", "94.0.992.0", 0},  // a missing field is 0
      {"94.0.992", "94.0.992.1", -1},
      {"18446744073709551615.0", "1", 1},
      {"", "1", std::nullopt},
      {"94..992", "1", std::nullopt},
      {"94.0.992.31 beta", "1", std::nullopt},
      {"94.0.-1", "1", std::nullopt},
      {"1", "v1", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CompareVersions(c.a, c.b), c.want) << c.a << " vs " << c.b;
  }
}

TEST(RuntimeCheckTest, RecentEnough) {
  EXPECT_TRUE(RuntimeRecentEnough("94.0.992.31"));
  EXPECT_TRUE(RuntimeRecentEnough("120.0.2210.91"));
  EXPECT_TRUE(RuntimeRecentEnough("121.0.2277.4 dev"));
  EXPECT_FALSE(RuntimeRecentEnough("94.0.992.30"));
  EXPECT_FALSE(RuntimeRecentEnough("93.9.9999.99"));
  // An empty version means no runtime is installed, which is never recent enough.
  EXPECT_FALSE(RuntimeRecentEnough(""));
  EXPECT_FALSE(RuntimeRecentEnough("garbage"));
}

TEST(RuntimeCheckTest, BootstrapperAddress) {
  // Loopback passes only with plain HTTP and an exact host. User parts, longer host names, other
  // schemes and an empty address all fail.
  static const struct {
    const char* url;
    bool ok;
  } cases[] = {
      {"https://go.microsoft.com/fwlink/p/?LinkId=2124703", true},
      {"HTTPS://example.com/x", true},
      {"http://127.0.0.1:8080/setup.exe", true},
      {"http://localhost/setup.exe", true},
      {"http://[::1]:99/setup.exe", true},
      {"http://example.com/setup.exe", false},
      {"http://127.0.0.1.example.com/setup.exe", false},
      {"http://127.0.0.1@example.com/setup.exe", false},
      {"http://localhost.evil/setup.exe", false},
      {"ftp://127.0.0.1/setup.exe", false},
      {"file:///C:/setup.exe", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckBootstrapperUrl(c.url).ok(), c.ok) << c.url;
}

}  // namespace
}  // namespace mirvale::shell
