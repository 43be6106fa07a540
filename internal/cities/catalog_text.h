// The catalogue JSON text (municipios.json) as compiled into the program.
#pragma once

#include <string_view>

namespace mirvale::cities {

// The bytes of municipios.json, embedded at build time; valid for the whole run.
std::string_view compiledCatalogText();

}  // namespace mirvale::cities
