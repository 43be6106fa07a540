// The built-in coordinates of every municipal seat of the catalogue.
//
// Read from a table compiled into the program the first time it is asked (once, thread-safe;
// the catalogue itself is not loaded for it), read-only afterwards.
#pragma once

#include <optional>
#include <string_view>

#include "internal/base/error.h"
#include "internal/cities/seat_table.h"

namespace mirvale::cities {

// The seat of `city` under `uf` (both normalised first: "sp" and "São Paulo" work), or
// std::nullopt when the table lacks the pair.
std::optional<LatLon> SeatLocation(std::string_view uf, std::string_view city);

// Why the compiled-in table could not be read; empty when it loaded (always, unless the build
// embedded a broken table).
const base::Error& SeatTableError();

// The whole compiled-in table, for callers that need every seat (the coordinates check).
const SeatTable& BuiltinSeatTable();

}  // namespace mirvale::cities
