// The catalogue JSON text (municipios.json) and the seat coordinates table
// (seat_coordinates.tsv) as compiled into the program.
#pragma once

#include <string_view>

namespace mirvale::cities {

// The bytes of municipios.json, embedded at build time; valid for the whole run.
std::string_view compiledCatalogText();
// The bytes of seat_coordinates.tsv, embedded at build time; valid for the whole run.
std::string_view compiledSeatText();

}  // namespace mirvale::cities
