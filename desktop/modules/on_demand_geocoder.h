// The Nominatim client, whose module (mirvale-geocode.so, with libcurl) is opened at the first
// Geocode: a run that never geocodes (listing, removing, `--version`) never loads libcurl.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "internal/geocode/client.h"

namespace mirvale::modules {

inline constexpr const char* kGeocodeModule = "mirvale-geocode.so";

// The client NewNominatimClientFromEnv() makes (so MIRVALE_NOMINATIM_URL is read when it is
// loaded), with MinInterval set to `minInterval` when given. When the module cannot be opened,
// every Geocode returns that error.
std::shared_ptr<geocode::Client> NewNominatimClientOnDemand(
    std::optional<std::chrono::nanoseconds> minInterval = std::nullopt);

}  // namespace mirvale::modules
