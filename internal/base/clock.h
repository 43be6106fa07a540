// The program's one view of time: what time it is (steady, for waits and deadlines; calendar,
// for dates and the log's stamps), and waiting for a moment while the caller's context may end
// the wait. The geocoder's retries and spacing, the writers' lock's polls and the importer's
// batches go through it, so that tests can put a recording clock in place of real time.
//
// RealClock() is the default. Every implementation may be called from any thread at once.
#pragma once

#include <chrono>
#include <memory>

#include <ctime>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace mirvale::base {

class Clock {
 public:
  // The steady clock's time, the one contexts keep their deadlines in.
  using TimePoint = Context::Clock::time_point;

  virtual ~Clock() = default;

  // Steady time, for waits and spacing.
  virtual TimePoint Now() const = 0;
  // Calendar time, for answers that name a date (an HTTP-date Retry-After).
  virtual std::chrono::system_clock::time_point WallNow() const = 0;
  // Returns at `until` or as soon as `ctx` ends, whichever comes first: the context's error when
  // it ended first (or had already ended), else the empty error. A moment already past returns
  // at once.
  virtual Error WaitUntil(const Context& ctx, TimePoint until) const = 0;
};

// Real time: std::chrono's steady and system clocks, and the context's own wait. One for the
// process.
std::shared_ptr<const Clock> RealClock();

// The broken-down local time of `clock`'s calendar time.
std::tm LocalNow(const Clock& clock);

}  // namespace mirvale::base
