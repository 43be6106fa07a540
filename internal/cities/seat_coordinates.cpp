// One SeatTable read from the compiled-in text on first use. std::call_once makes concurrent
// first callers wait for the one load; afterwards the table is only read, without a lock.
#include "internal/cities/seat_coordinates.h"

#include <mutex>

#include "internal/cities/catalog_text.h"

namespace mirvale::cities {
namespace {

const SeatTable& builtinSeats() {
  static std::once_flag once;
  static const SeatTable* table = nullptr;
  // Never destroyed: threads may still read it while the process exits.
  std::call_once(once, [] { table = new SeatTable(SeatTable::load(compiledSeatText())); });
  return *table;
}

}  // namespace

std::optional<LatLon> SeatLocation(std::string_view uf, std::string_view city) {
  return builtinSeats().find(uf, city);
}

const base::Error& SeatTableError() { return builtinSeats().err(); }

const SeatTable& BuiltinSeatTable() { return builtinSeats(); }

}  // namespace mirvale::cities
