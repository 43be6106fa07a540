// One SeatTable read from the compiled-in text on first use; concurrent first callers wait for
// the one load, and afterwards the table is only read, without a lock.
#include "internal/cities/seat_coordinates.h"

#include "internal/base/no_destructor.h"
#include "internal/cities/catalog_text.h"

namespace mirvale::cities {
namespace {

const SeatTable& builtinSeats() {
  static const base::NoDestructor<SeatTable> table(SeatTable::load(compiledSeatText()));
  return *table;
}

}  // namespace

std::optional<LatLon> SeatLocation(std::string_view uf, std::string_view city) {
  return builtinSeats().find(uf, city);
}

const base::Error& SeatTableError() { return builtinSeats().err(); }

const SeatTable& BuiltinSeatTable() { return builtinSeats(); }

}  // namespace mirvale::cities
