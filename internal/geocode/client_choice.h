// The choice of geocoder: which one the configured settings name, the endpoint it uses and how
// the start-up line describes it. Pure: it reads nothing, so the start-up (which must not load
// libcurl) and the geocoding module (which builds the client, new_client.h) judge alike.
//
// Callable from any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace mirvale::geocode {

// The geocoder's settings as configured (config::Config), untouched.
struct GeocoderSettings {
  std::string name;          // MIRVALE_GEOCODER; empty when unset
  std::string nominatimURL;  // MIRVALE_NOMINATIM_URL; empty when unset
};

struct GeocoderChoice {
  std::string name;     // kGeocoderNominatim or kGeocoderBuiltin
  std::string baseURL;  // the Nominatim endpoint; empty for the built-in coordinates
  // What the start-up line says of it: "nominatim (<endpoint as WithoutSecrets gives it, shown
  // as base::Shown shows outside text>)" or "builtin (coordenadas embutidas, sem rede)".
  std::string description;
};

// The geocoder `settings.name` names, compared without regard to ASCII case after trimming:
// empty or "nominatim" gives Nominatim at `settings.nominatimURL` trimmed (the public endpoint
// when that is blank); "builtin" the built-in coordinates. Any other name is the error
// `geocode: geocodificador desconhecido "<name>" em MIRVALE_GEOCODER (use nominatim ou builtin)`.
std::expected<GeocoderChoice, base::Error> ChooseGeocoder(const GeocoderSettings& settings);

// `url` without what may be a secret, so that a password or an API key in the endpoint never
// reaches a log or a screen: the user information of its authority goes ("https://u:p@host/x"
// gives "https://host/x"), each query parameter keeps its name and "=" but not its value
// ("?key=abc&q=1" gives "?key=&q="), a parameter without "=" goes whole, and so does the
// fragment. Texts without "://" have no authority and come back unchanged.
std::string WithoutSecrets(std::string_view url);

}  // namespace mirvale::geocode
