/*
 * Hands out request start slots per key, each at least minInterval after the previous one, and
 * waits until the caller's slot.
 */
#include "internal/geocode/pacer.h"

#include <algorithm>

namespace mirvale::geocode {

Pacer::Pacer(std::shared_ptr<const base::Clock> clock) : clock_(std::move(clock)) {}

std::shared_ptr<Pacer> Pacer::Shared() {
  static const std::shared_ptr<Pacer> pacer = std::make_shared<Pacer>(base::RealClock());
  return pacer;
}

base::Error Pacer::Pace(const base::Context& ctx, const std::string& key,
                        std::chrono::nanoseconds minInterval) {
  if (minInterval <= std::chrono::nanoseconds::zero()) return base::Error();
  if (base::Error err = ctx.Err()) return err;

  base::Clock::TimePoint slot;
  const base::Clock::TimePoint now = clock_->Now();
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The slot is reserved under the lock and waited for outside it. Example, interval 1 s: calls
    // at 0, 0.2 and 0.3 s get slots 0, 1 and 2 s and wait 0, 0.8 and 1.7 s.
    auto [it, inserted] = lastSlot_.try_emplace(key, now);
    if (!inserted) {
      slot = std::max(now, it->second + minInterval);
      it->second = slot;
    } else {
      slot = now;
    }
  }
  if (slot <= now) return base::Error();
  return clock_->WaitUntil(ctx, slot);
}

}  // namespace mirvale::geocode
