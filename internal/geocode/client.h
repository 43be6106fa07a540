// The geocoder, as the registry service sees it.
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

}  // namespace mirvale::geocode
