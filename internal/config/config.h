// Configuration: the .env file, QUORVANE_XML_PATH and MIRVALE_GEOCODER.
//
// Load sets environment variables from .env, so call it once, at start-up, before any other
// thread runs (setenv is not safe beside threads that read the environment).
#pragma once

#include <expected>
#include <string>

#include "internal/base/error.h"

namespace mirvale::config {

struct Config {
  std::string XMLPath;
  // The geocoder's name as set in MIRVALE_GEOCODER, untouched (empty when unset); the geocoding
  // module judges it (geocode::NewClientFromConfig).
  std::string Geocoder;
};

// Applies ./.env (missing file: defaults) and reads QUORVANE_XML_PATH; relative paths are
// cleaned lexically. Errors read "carregando .env (obrigatorio): ...". MIRVALE_GEOCODER is read
// from the environment whether or not .env exists (only the XML path ignores the environment
// without it).
std::expected<Config, base::Error> Load();

}  // namespace mirvale::config
