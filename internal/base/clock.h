// The geocoder's view of time: what time it is, and waiting for a moment while the caller's
// context may end the wait. The retry loop, the Retry-After wait and the request spacing go
// through it, so that tests can put a recording clock in place of real time.
//
// RealClock() is the default. Every implementation may be called from any thread at once.
#pragma once

#include <chrono>
#include <memory>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace mirvale::geocode {

class Clock {
 public:
  // The steady clock's time, the one contexts keep their deadlines in.
  using TimePoint = base::Context::Clock::time_point;

  virtual ~Clock() = default;

  // Steady time, for waits and spacing.
  virtual TimePoint Now() const = 0;
  // Calendar time, for answers that name a date (an HTTP-date Retry-After).
  virtual std::chrono::system_clock::time_point WallNow() const = 0;
  // Returns at `until` or as soon as `ctx` ends, whichever comes first: the context's error when
  // it ended first (or had already ended), else the empty error. A moment already past returns
  // at once.
  virtual base::Error WaitUntil(const base::Context& ctx, TimePoint until) const = 0;
};

// Real time: std::chrono's steady and system clocks, and the context's own wait. One for the
// process.
std::shared_ptr<const Clock> RealClock();

}  // namespace mirvale::geocode
