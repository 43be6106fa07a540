#include "internal/geocode/pacer.h"

#include <map>
#include <mutex>

namespace mirvale::geocode {

base::Error paceRequest(const base::Context& ctx, const std::string& key,
                        std::chrono::nanoseconds minInterval) {
  using Clock = base::Context::Clock;
  if (minInterval <= std::chrono::nanoseconds::zero()) return base::Error();
  if (base::Error err = ctx.Err()) return err;

  static std::mutex mu;
  static std::map<std::string, Clock::time_point> lastSlot;  // guarded by mu

  Clock::time_point slot;
  const Clock::time_point now = Clock::now();
  {
    std::lock_guard<std::mutex> lock(mu);
    auto [it, inserted] = lastSlot.try_emplace(key, now);
    if (!inserted) {
      slot = std::max(now, it->second + minInterval);
      it->second = slot;
    } else {
      slot = now;
    }
  }
  if (slot <= now) return base::Error();
  return ctx.Wait(slot - now);
}

}  // namespace mirvale::geocode
