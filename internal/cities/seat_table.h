// The coordinates of every municipal seat, keyed like the catalogue's city index.
//
// SeatTable::load reads the table text (seat_coordinates.tsv, written by
// tools/catalog/gen_catalog.py): one "UF<TAB>NAME<TAB>LATITUDE<TAB>LONGITUDE" line per seat,
// blank lines and lines starting with "#" ignored. A table never changes after load, so const
// calls are safe from any number of threads. seat_coordinates.h serves one table loaded from the
// compiled-in text; tests load others from texts of their own.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "internal/base/error.h"

namespace mirvale::cities {

// Latitude and longitude in decimal degrees.
struct LatLon {
  double lat = 0;
  double lon = 0;
};

class SeatTable {
 public:
  // Reads `text`; on the first malformed line the table keeps only the error (naming the line)
  // and answers as an empty table.
  static SeatTable load(std::string_view text);

  // Why the text could not be read; empty when it loaded.
  const base::Error& err() const { return err_; }
  std::size_t size() const { return seats_.size(); }

  // The seat of `city` under `uf`, both passed through NormalizeCity first as the catalogue's
  // lookup does; std::nullopt for an unknown pair or an empty code or name.
  std::optional<LatLon> find(std::string_view uf, std::string_view city) const;

  // Calls `visit` once per seat with its UF code, its name and its coordinates, in no
  // particular order.
  void forEach(const std::function<void(std::string_view uf, std::string_view city, LatLon at)>&
                   visit) const;

 private:
  struct PairHash {
    std::size_t operator()(const std::pair<std::string, std::string>& key) const;
  };

  base::Error err_;
  std::unordered_map<std::pair<std::string, std::string>, LatLon, PairHash> seats_;
};

}  // namespace mirvale::cities
