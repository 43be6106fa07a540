// The client a GeocoderChoice (client_choice.h) names: the one place where the program's
// geocoding module turns the configured choice into a Client.
//
// Callable from any thread.
#pragma once

#include <memory>

#include "internal/geocode/client.h"
#include "internal/geocode/client_choice.h"

namespace mirvale::geocode {

// The built-in coordinates for kGeocoderBuiltin; otherwise a Nominatim client with its defaults
// and BaseURL `choice.baseURL` (the public endpoint when that is empty).
std::shared_ptr<Client> NewClient(const GeocoderChoice& choice);

}  // namespace mirvale::geocode
