#include "internal/geocode/clock.h"

namespace mirvale::geocode {

namespace {

class SystemClock final : public Clock {
 public:
  TimePoint Now() const override { return base::Context::Clock::now(); }
  std::chrono::system_clock::time_point WallNow() const override {
    return std::chrono::system_clock::now();
  }
  base::Error WaitUntil(const base::Context& ctx, TimePoint until) const override {
    return ctx.Wait(until - Now());
  }
};

}  // namespace

std::shared_ptr<const Clock> RealClock() {
  static const std::shared_ptr<const Clock> clock = std::make_shared<SystemClock>();
  return clock;
}

}  // namespace mirvale::geocode
