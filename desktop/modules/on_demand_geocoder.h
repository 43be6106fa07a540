// The geocoder, whose module (mirvale-geocode.so: the Nominatim client with libcurl) is opened at
// the first Geocode: a run that never geocodes (listing, removing, `--version`) never loads
// libcurl. The built-in coordinates need no module: that choice is answered in the program.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "internal/geocode/client.h"
#include "internal/geocode/client_choice.h"

namespace mirvale::modules {

extern const char* const kGeocodeModule;  // "mirvale-geocode.so" (".dll" on Windows)

// The client geocode::NewClient(choice) makes, built when the module is loaded, with the
// Nominatim client's MinInterval set to `minInterval` when given. When the module cannot be
// opened, every Geocode returns that error. For the built-in choice, the built-in client itself.
std::shared_ptr<geocode::Client> NewGeocoderOnDemand(
    geocode::GeocoderChoice choice,
    std::optional<std::chrono::nanoseconds> minInterval = std::nullopt);

}  // namespace mirvale::modules
