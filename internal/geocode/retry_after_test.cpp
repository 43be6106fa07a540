// Retry-After values read against a fixed "now".
#include "internal/geocode/retry_after.h"

#include <gtest/gtest.h>

namespace mirvale::geocode {
namespace {

using namespace std::chrono;

// Wed, 05 Mar 2025 14:29:50 GMT
const system_clock::time_point kNow = sys_days{2025y / March / 5} + 14h + 29min + 50s;

// Mirrors the date rule of parseRetryAfter: the exact distance to t when t is after kNow, else
// zero. kNow has no fraction, so no rounding applies.
nanoseconds until(sys_seconds t) { return t > kNow ? nanoseconds(t - kNow) : 0ns; }

TEST(ParseRetryAfter, ReadsSecondsAndHTTPDates) {
  // at1430 is ten seconds after kNow and is the target of most date cases.
  const sys_seconds at1430 = sys_days{2025y / March / 5} + 14h + 30min;
  // The int64 maximum is a valid count and is capped to kMaxRetryAfter. One more is too large for
  // a count and is not a date, so it gives zero. The int64 minimum is a count below one and also
  // gives zero.
  static const struct {
    std::string_view value;
    nanoseconds want;
  } cases[] = {
      {"5", 5s},
      {"+5", 5s},
      {" \t7 ", 7s},
      {"0", 0s},
      {"-3", 0s},
      {"-0", 0s},
      {"", 0s},
      {"   ", 0s},
      {"soon", 0s},
      {"1.5", 0s},
      {"5s", 0s},
      {"9223372036854775807", kMaxRetryAfter},  // largest integer: clamped
      {"9223372036854775808", 0s},              // beyond 64 bits: not an integer, not a date
      {"-9223372036854775808", 0s},
      {"Wed, 05 Mar 2025 14:30:00 GMT", until(at1430)},
      {"Wednesday, 05-Mar-25 14:30:00 GMT", until(at1430)},
      {"Wed Mar  5 14:30:00 2025", until(at1430)},
      {"Wed Mar 5 14:30:00 2025", until(at1430)},
      {"Wed Mar 05 14:30:00 2025", until(at1430)},
      {"  Wed, 05 Mar 2025 14:30:00 GMT  ", until(at1430)},
      // The weekday is read but not checked against the date.
      {"Mon, 05 Mar 2025 14:30:00 GMT", until(at1430)},
      {"Wed, 05 Mar 2025 14:29:50 GMT", 0s},  // now
      {"Wed, 05 Mar 2025 14:00:00 GMT", 0s},  // past
      {"Sun, 06 Nov 1994 08:49:37 GMT", 0s},
      // Two-digit years: 69-99 are 19xx (past), 00-68 are 20xx.
      {"Wednesday, 05-Mar-69 14:30:00 GMT", 0s},
      {"Wednesday, 05-Mar-99 14:30:00 GMT", 0s},
      {"Wednesday, 05-Mar-68 14:30:00 GMT", until(sys_days{2068y / March / 5} + 14h + 30min)},
      {"Wednesday, 05-Mar-26 14:30:00 GMT", until(sys_days{2026y / March / 5} + 14h + 30min)},
      {"Thu, 01 Jan 2099 00:00:00 GMT", until(sys_days{2099y / January / 1})},
      {"Fri, 31 Dec 9999 23:59:59 GMT", kMaxRetryAfter},  // far future: clamped
      // Not dates.
      {"Wed, 31 Feb 2025 14:30:00 GMT", 0s},
      {"Wed, 05 Mar 2025 24:00:00 GMT", 0s},
      {"Wed, 05 Mar 2025 14:60:00 GMT", 0s},
      {"Wed, 05 Mar 2025 14:30:60 GMT", 0s},
      {"Wed, 05 Mar 2025 14:30:00 UTC", 0s},
      {"Wed, 05 Mar 2025 14:30:00 GMT x", 0s},
      {"Wed, 5 Mar 2025 14:30:00 GMT", 0s},
      {"Wed, 05 Mar 25 14:30:00 GMT", 0s},
      {"Wed, 05 mar 2025 14:30:00 GMT", 0s},
      {"Wednesday, 05-Mar-2025 14:30:00 GMT", 0s},
      {"Wed, 05-Mar-25 14:30:00 GMT", 0s},
      {"Wed Mar  5 14:30:00 2025 GMT", 0s},
      {"2025-03-05T14:30:00Z", 0s},
  };
  // The value is quoted in the failure message so leading and trailing blanks stay visible.
  for (const auto& c : cases) {
    EXPECT_EQ(parseRetryAfter(c.value, kNow), c.want) << "value: \"" << c.value << "\"";
  }
}

// Now lies 250 ms into a second. A date 10 whole seconds ahead gives 10 s minus 250 ms, and a date
// equal to the floored now gives zero, not a negative wait.
TEST(ParseRetryAfter, DateWaitCountsFromAFractionalNow) {
  const auto now = kNow + 250ms;
  EXPECT_EQ(parseRetryAfter("Wed, 05 Mar 2025 14:30:00 GMT", now), 9750ms);
  EXPECT_EQ(parseRetryAfter("Wed, 05 Mar 2025 14:29:50 GMT", now), 0ns);
}

// The three layouts of one instant must agree. The asctime line with day 16 checks a two-digit
// day, and the leap-day pair checks that toTime rejects 29 February in a non-leap year.
TEST(ParseHTTPDate, ReadsEachForm) {
  const sys_seconds want = sys_days{1994y / November / 6} + 8h + 49min + 37s;
  EXPECT_EQ(parseHTTPDate("Sun, 06 Nov 1994 08:49:37 GMT"), want);
  EXPECT_EQ(parseHTTPDate("Sunday, 06-Nov-94 08:49:37 GMT"), want);
  EXPECT_EQ(parseHTTPDate("Sun Nov  6 08:49:37 1994"), want);
  EXPECT_EQ(parseHTTPDate("Sun Nov 16 08:49:37 1994"), want + days(10));
  EXPECT_EQ(parseHTTPDate("Sat, 29 Feb 2020 00:00:00 GMT"), sys_days{2020y / February / 29});
  EXPECT_EQ(parseHTTPDate("Sun, 29 Feb 2021 00:00:00 GMT"), std::nullopt);
}

}  // namespace
}  // namespace mirvale::geocode
