// Configuration: the .env file, QUORVANE_XML_PATH and the geocoder's settings (MIRVALE_GEOCODER,
// MIRVALE_NOMINATIM_URL, MIRVALE_GEOCODER_PACING), all read here and nowhere else.
//
// Of .env only the program's own keys are applied (QUORVANE_XML_PATH and MIRVALE_*): a .env in a
// folder from a stranger must not set LD_PRELOAD or GTK_MODULES for this process and its children.
//
// Load sets environment variables from .env, so call it once, at start-up, before any other
// thread runs (setenv is not safe beside threads that read the environment).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace mirvale::config {

struct Config {
  std::string XMLPath;
  // The geocoder's settings as set, untouched (empty when unset); geocode::ChooseGeocoder judges
  // the first two.
  std::string Geocoder;        // MIRVALE_GEOCODER
  std::string NominatimURL;    // MIRVALE_NOMINATIM_URL
  std::string GeocoderPacing;  // MIRVALE_GEOCODER_PACING
  // The keys of .env that were not applied because they are not the program's own, in the
  // order they first appear (their values are never kept).
  std::vector<std::string> IgnoredKeys;
};

// Applies the program's own keys of ./.env (missing file: defaults) and reads QUORVANE_XML_PATH;
// relative paths are cleaned lexically. Errors read "carregando .env (obrigatorio): ...". The
// geocoder's settings are read from the environment whether or not .env exists (only the XML
// path ignores the environment without it).
std::expected<Config, base::Error> Load();

// Whether .env may set `key`: QUORVANE_XML_PATH and the keys that begin with "MIRVALE_".
bool IsOwnKey(std::string_view key);

}  // namespace mirvale::config
