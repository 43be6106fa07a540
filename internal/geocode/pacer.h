// Spacing of request starts to one endpoint, so that the program as a whole keeps to the
// geocoding service's usage policy (at most one request a second) even when several calls run
// at once.
//
// Internal to the geocoder: included by its implementation and its tests. Every Nominatim client
// of the process shares Pacer::Shared() unless it is given a pacer of its own.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "internal/base/clock.h"
#include "internal/base/context.h"
#include "internal/base/error.h"

namespace mirvale::geocode {

// Pace may be called from any thread at once.
class Pacer {
 public:
  explicit Pacer(std::shared_ptr<const base::Clock> clock);

  // The process's pacer, on the real clock.
  static std::shared_ptr<Pacer> Shared();

  // Takes the next start slot for `key` that lies at least `minInterval` after the previous slot
  // taken for it, and waits until that slot. A zero or negative interval returns at once without
  // taking a slot. Returns the context's error when it ends before the slot (the slot stays
  // taken), else the empty error.
  base::Error Pace(const base::Context& ctx, const std::string& key,
                   std::chrono::nanoseconds minInterval);

 private:
  const std::shared_ptr<const base::Clock> clock_;
  std::mutex mu_;
  std::map<std::string, base::Clock::TimePoint> lastSlot_;  // guarded by mu_
};

}  // namespace mirvale::geocode
