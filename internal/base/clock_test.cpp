// The real clock: its waits end at the moment asked for or at the context's end, whichever is
// first. Short real waits; the tests of the geocoder use a recording clock instead.
#include "internal/base/clock.h"

#include <gtest/gtest.h>

namespace mirvale::base {
namespace {

using namespace std::chrono_literals;

TEST(RealClock, WaitsUntilTheMomentOrTheContextsEnd) {
  const auto clock = RealClock();
  const auto background = Context::Background();

  const auto before = clock->Now();
  EXPECT_FALSE(clock->WaitUntil(background, before + 20ms));
  EXPECT_GE(clock->Now(), before + 20ms);

  EXPECT_FALSE(clock->WaitUntil(background, before - 1s));  // already past: at once

  const auto soon = Context::WithTimeout(background, 50ms);
  Error cut = clock->WaitUntil(soon, clock->Now() + 30s);
  EXPECT_TRUE(cut.SameAs(kDeadlineExceeded)) << cut.message();

  const auto canceled = Context::WithCancel(background);
  canceled.Cancel();
  Error ended = clock->WaitUntil(canceled, clock->Now() - 1s);
  EXPECT_TRUE(ended.SameAs(kCanceled)) << ended.message();
}

TEST(RealClock, WallTimeIsTheSystemClocks) {
  const auto before = std::chrono::system_clock::now();
  const auto wall = RealClock()->WallNow();
  EXPECT_GE(wall, before);
  EXPECT_LE(wall, std::chrono::system_clock::now());
}

}  // namespace
}  // namespace mirvale::base
