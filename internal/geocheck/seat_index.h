// Every municipal seat with its estimated reach, and a spatial grid to find the seats nearest a
// point without scanning them all.
//
// Built once from a seat table; read-only afterwards, so const calls are safe from any number of
// threads. BuiltinSeatIndex() is the index of the compiled-in table, built on first use (the
// first callers wait for it) and never destroyed.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/cities/seat_table.h"

namespace mirvale::geocheck {

// How many neighbouring seats the reach is estimated from: about one ring of neighbours, as in
// a tiling where every municipality borders six others on average.
inline constexpr std::size_t kReachNeighbours = 6;

struct Seat {
  std::string uf;    // normalised UF code
  std::string name;  // normalised city name
  cities::LatLon at;
};

struct NearSeat {
  std::size_t index = 0;
  double km = 0;
};

class SeatIndex {
 public:
  // Indexes every seat of `table`, sorted by UF and name.
  static SeatIndex build(const cities::SeatTable& table);

  std::size_t size() const { return seats_.size(); }
  const Seat& seat(std::size_t i) const { return seats_[i]; }
  // Half the mean distance from seat `i` to the kReachNeighbours nearest other seats: how far the
  // municipality reaches from its seat, since a border lies about midway between two seats.
  // Worked out on first asking (a check looks at one city, not all of them) and remembered.
  double reachKm(std::size_t i) const;

  // The index of `city` under `uf` (both normalised first), or std::nullopt.
  std::optional<std::size_t> find(std::string_view uf, std::string_view city) const;

  // The `k` seats nearest `p`, nearest first, leaving out seat `except` (pass size() to leave
  // out none). Fewer than `k` only when the index holds fewer seats.
  std::vector<NearSeat> nearest(cities::LatLon p, std::size_t k, std::size_t except) const;

 private:
  std::pair<int, int> cellOf(cities::LatLon p) const;

  std::vector<Seat> seats_;
  std::unordered_map<std::string, std::size_t> byKey_;  // "UF\x1fNAME"
  // The grid over the seats' box, cells of kCellDeg degrees, as compressed rows: the seats of
  // cell c are cellSeats_[cellStart_[c] .. cellStart_[c + 1]).
  double south_ = 0, west_ = 0;
  int rows_ = 0, cols_ = 0;
  std::vector<std::uint32_t> cellStart_;
  std::vector<std::uint32_t> cellSeats_;
  // reachKm of each seat once worked out, else negative. Threads that race on one seat store
  // the same value.
  std::unique_ptr<std::atomic<double>[]> reach_;
};

// The index of the compiled-in seat table (empty if that table failed to load).
const SeatIndex& BuiltinSeatIndex();

}  // namespace mirvale::geocheck
