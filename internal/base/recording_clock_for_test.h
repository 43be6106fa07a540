// A clock for tests that never sleeps: each wait is recorded and moves the clock's time forward
// at once, so tests assert the waits asked for (their lengths and order) instead of measuring
// real time.
//
// Its steady time starts at the real steady clock's time when it is made, so a context deadline
// set from real time falls where it would: a wait that reaches past it ends there, with the
// deadline error, as a real wait would. Safe to use from several threads at once.
#pragma once

#include <algorithm>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/context.h"
#include "internal/base/error.h"

namespace mirvale::base::test {

class RecordingClock final : public Clock {
 public:
  // Calendar time starts at `wallStart`; by default a fixed whole second, so that HTTP dates
  // measured from it give exact waits.
  explicit RecordingClock(std::chrono::system_clock::time_point wallStart = kWallStart)
      : steadyStart_(base::Context::Clock::now()), wallStart_(wallStart) {}

  TimePoint Now() const override {
    std::lock_guard lock(mu_);
    return steadyStart_ + elapsed_;
  }
  std::chrono::system_clock::time_point WallNow() const override {
    std::lock_guard lock(mu_);
    return wallStart_ + std::chrono::duration_cast<std::chrono::system_clock::duration>(elapsed_);
  }

  // Records `until - Now()` (what the caller asked to wait) unless the context has already
  // ended, then moves time to `until`, or to the context's deadline when that comes first.
  base::Error WaitUntil(const base::Context& ctx, TimePoint until) const override {
    if (base::Error err = ctx.Err()) return err;
    const std::optional<TimePoint> deadline = ctx.Deadline();
    std::lock_guard lock(mu_);
    const TimePoint now = steadyStart_ + elapsed_;
    waits_.push_back(until - now);
    if (deadline && *deadline < until) {
      elapsed_ += std::max(*deadline - now, TimePoint::duration::zero());
      return base::kDeadlineExceeded;
    }
    elapsed_ += std::max(until - now, TimePoint::duration::zero());
    return base::Error();
  }

  // The waits asked for so far, in the order asked.
  std::vector<std::chrono::nanoseconds> Waits() const {
    std::lock_guard lock(mu_);
    return waits_;
  }

  static constexpr std::chrono::system_clock::time_point kWallStart{
      std::chrono::sys_days{std::chrono::year{2025} / 3 / 5}.time_since_epoch() +
      std::chrono::hours(14)};

 private:
  mutable std::mutex mu_;
  const TimePoint steadyStart_;
  const std::chrono::system_clock::time_point wallStart_;
  mutable TimePoint::duration elapsed_{0};               // guarded by mu_
  mutable std::vector<std::chrono::nanoseconds> waits_;  // guarded by mu_
};

}  // namespace mirvale::base::test
