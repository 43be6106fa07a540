// Spacing of request starts to one endpoint, shared by every client in the process, so that the
// program as a whole keeps to the geocoding service's usage policy (at most one request a
// second) even when several calls run at once.
#pragma once

#include <chrono>
#include <string>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace mirvale::geocode {

// Takes the next start slot for `key` that lies at least `minInterval` after the previous slot
// taken for it, and sleeps until that slot. A zero or negative interval returns at once without
// taking a slot. Returns the context's error when it ends before the slot (the slot stays
// taken), else the empty error. Thread-safe.
base::Error paceRequest(const base::Context& ctx, const std::string& key,
                        std::chrono::nanoseconds minInterval);

}  // namespace mirvale::geocode
