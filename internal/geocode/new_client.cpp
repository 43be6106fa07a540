/*
 * Builds the client a GeocoderChoice names: the built-in client for kGeocoderBuiltin, otherwise a
 * Nominatim client.
 */
#include "internal/geocode/new_client.h"

#include "internal/geocode/builtin_client.h"
#include "internal/geocode/nominatim_client.h"

namespace mirvale::geocode {

std::shared_ptr<Client> NewClient(const GeocoderChoice& choice) {
  if (choice.name == kGeocoderBuiltin) return NewBuiltinClient();
  auto nominatim = NewNominatimClient();
  // An empty baseURL keeps the kDefaultBaseURL that NewNominatimClient set.
  if (!choice.baseURL.empty()) nominatim->BaseURL = choice.baseURL;
  return nominatim;
}

}  // namespace mirvale::geocode
