// The largest parameter file an operator can have, for benchmarks: every municipality in three
// environments, every third row a few kilometres off its seat so that the nearest-seat search
// runs too.
#pragma once

#include <vector>

#include "internal/domain/label.h"
#include "internal/domain/record.h"
#include "internal/domain/url.h"
#include "internal/geocheck/seat_index.h"

namespace mirvale::geocheck::test {

inline std::vector<domain::CentralRecord> LargestFileRows() {
  std::vector<domain::CentralRecord> rows;
  const SeatIndex& seats = BuiltinSeatIndex();
  for (std::size_t i = 0; i < seats.size(); ++i) {
    const Seat& s = seats.seat(i);
    for (const char* env : {"Default", "Demo", "Teste"}) {
      domain::CentralRecord r;
      r.City = domain::formatDisplayCity(s.name, s.uf, "CLOUD", env);
      r.Map = domain::BuildMap(s.at.lat + (rows.size() % 3 == 0 ? 0.05 : 0), s.at.lon);
      rows.push_back(std::move(r));
    }
  }
  return rows;
}

}  // namespace mirvale::geocheck::test
