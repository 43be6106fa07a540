// Configuration: the .env file and QUORVANE_XML_PATH.
#pragma once

#include <expected>
#include <string>

#include "internal/base/error.h"

namespace mirvale::config {

struct Config {
  std::string XMLPath;
};

// Applies ./.env (missing file: defaults) and reads QUORVANE_XML_PATH; relative paths are
// cleaned lexically. Errors read "carregando .env (obrigatorio): ...".
std::expected<Config, base::Error> Load();

}  // namespace mirvale::config
