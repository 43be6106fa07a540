// The geocoder as the registry service sees it: the Client interface, the coordinates it gives
// and the fixed errors that callers may look for.
//
// Implementations: NominatimClient (nominatim_client.h, over the network) and BuiltinClient
// (builtin_client.h, from the catalogue); ChooseGeocoder (client_choice.h) picks one by name
// and NewClient (new_client.h) builds it.
// Geocode may be called from any thread, by several threads at once.
#pragma once

#include <expected>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace mirvale::geocode {

struct Coordinates {
  double lat = 0;
  double lon = 0;
};

class Client {
 public:
  virtual ~Client() = default;
  // Latitude and longitude of `city` in `uf`. Safe to call from several threads at once.
  // The context bounds the whole call (attempts and waits).
  virtual std::expected<Coordinates, base::Error> Geocode(const base::Context& ctx,
                                                          std::string_view city,
                                                          std::string_view uf) = 0;
};

// The kind of a geocoding failure in which the service never answered (no network, a name that
// does not resolve, a refused connection, every attempt out of time): asking again soon is
// likely to fail the same way. Its text ends naming MIRVALE_GEOCODER=builtin.
class UnreachableKind : public base::ErrorKind {};

// The geocoders the program offers, by the names the MIRVALE_GEOCODER setting takes, and the
// public Nominatim endpoint used when MIRVALE_NOMINATIM_URL is not set. The start-up names them
// without linking either client.
inline constexpr std::string_view kGeocoderNominatim = "nominatim";
inline constexpr std::string_view kGeocoderBuiltin = "builtin";
inline constexpr const char* kDefaultBaseURL = "https://nominatim.openstreetmap.org/search";

// Fixed errors; callers find them anywhere in a chain of causes with Is().
extern const base::Error ErrNotFound;         // 200 with no result
extern const base::Error ErrInvalidResponse;  // an answer the client cannot use
extern const base::Error ErrClientStatus;     // a 4xx answer other than 429
extern const base::Error
    ErrServiceUnavailable;  // every attempt failed with a failure that may pass

}  // namespace mirvale::geocode
