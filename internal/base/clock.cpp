/*
 * Provides the real clock: steady time from the context's clock type, calendar time from the
 * system clock, and waits handed to the context. One shared instance serves the whole process.
 */
#include "internal/base/clock.h"

#include "internal/base/system.h"

namespace mirvale::base {

namespace {

class SystemClock final : public Clock {
 public:
  TimePoint Now() const override { return Context::Clock::now(); }
  std::chrono::system_clock::time_point WallNow() const override {
    return std::chrono::system_clock::now();
  }
  Error WaitUntil(const Context& ctx, TimePoint until) const override {
    // The remaining time goes to the context's wait, which ends early when the context does.
    return ctx.Wait(until - Now());
  }
};

}  // namespace

std::shared_ptr<const Clock> RealClock() {
  // A function-local static is built once, even under concurrent first calls.
  static const std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

std::tm LocalNow(const Clock& clock) {
  return LocalTime(std::chrono::system_clock::to_time_t(clock.WallNow()));
}

}  // namespace mirvale::base
