// The choice of geocoder by name, the one place where the program's entry points (window,
// browser mode, command line) turn the MIRVALE_GEOCODER setting into a Client.
//
// NewClientFromConfig may be called from any thread; it reads the environment, so not while
// another thread changes it.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/geocode/client.h"

namespace mirvale::geocode {

struct ChosenClient {
  std::shared_ptr<Client> client;
  // What the start-up line says of it: "nominatim (<endpoint>)" or
  // "builtin (coordenadas embutidas, sem rede)".
  std::string description;
};

// The geocoder named `name`, compared without regard to ASCII case after trimming: empty or
// "nominatim" gives the Nominatim client (endpoint from MIRVALE_NOMINATIM_URL when set, so call
// this after the .env file has been applied); "builtin" the built-in coordinates. Any other name
// is the error `geocode: geocodificador desconhecido "<name>" em MIRVALE_GEOCODER (use
// nominatim ou builtin)`.
std::expected<ChosenClient, base::Error> NewClientFromConfig(std::string_view name);

}  // namespace mirvale::geocode
