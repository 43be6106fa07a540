/*
 * Spatial index over the seat table. build copies the seats sorted by UF and name, maps each
 * UF-and-name key to its position, and buckets the positions into a grid of quarter-degree cells
 * stored as one array with per-cell offsets. find resolves a normalised UF and city to a position,
 * nearest walks grid rings outward for the k closest seats, and reachKm derives a seat's reach
 * from nearest and caches it. BuiltinSeatIndex builds one shared index from the built-in table on
 * first use.
 */
#include "internal/geocheck/seat_index.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "internal/base/no_destructor.h"
#include "internal/cities/seat_coordinates.h"
#include "internal/domain/normalize.h"
#include "internal/geocheck/distance.h"

namespace mirvale::geocheck {
namespace {

// A quarter degree (about 28 km): a few seats per cell where they are densest.
constexpr double kCellDeg = 0.25;
// A lower bound on the kilometres per degree of latitude or longitude anywhere in Brazil's
// latitudes (up to 34 degrees from the equator), with room for the great circle's shortcut.
const double kMinKmPerDeg = 111.19 * std::cos(34.0 * std::numbers::pi / 180.0) * 0.95;

// Places one separator byte between UF and name to form the byKey_ key.
std::string keyOf(std::string_view uf, std::string_view name) {
  std::string key(uf);
  key += '\x1f';
  key += name;
  return key;
}

}  // namespace

SeatIndex SeatIndex::build(const cities::SeatTable& table) {
  SeatIndex x;
  x.seats_.reserve(table.size());
  table.forEach([&x](std::string_view uf, std::string_view city, cities::LatLon at) {
    x.seats_.push_back(Seat{std::string(uf), std::string(city), at});
  });
  // Sorting makes seat positions depend only on the table's contents, not on the order forEach
  // yields them.
  std::sort(x.seats_.begin(), x.seats_.end(), [](const Seat& a, const Seat& b) {
    return std::tie(a.uf, a.name) < std::tie(b.uf, b.name);
  });
  // An empty table leaves no grid or reach array; nearest checks for no seats before touching the
  // grid.
  if (x.seats_.empty()) return x;

  x.byKey_.reserve(x.seats_.size());
  double north = x.seats_[0].at.lat, east = x.seats_[0].at.lon;
  x.south_ = north;
  x.west_ = east;
  for (std::size_t i = 0; i < x.seats_.size(); ++i) {
    const Seat& s = x.seats_[i];
    x.byKey_.emplace(keyOf(s.uf, s.name), i);
    x.south_ = std::min(x.south_, s.at.lat);
    x.west_ = std::min(x.west_, s.at.lon);
    north = std::max(north, s.at.lat);
    east = std::max(east, s.at.lon);
  }
  // The +1 gives the northmost seat its own last row: a 39.1-degree span yields 156 + 1 = 157
  // rows.
  x.rows_ = static_cast<int>((north - x.south_) / kCellDeg) + 1;
  x.cols_ = static_cast<int>((east - x.west_) / kCellDeg) + 1;

  // Counting sort of the seats into their cells.
  const std::size_t cells = static_cast<std::size_t>(x.rows_) * static_cast<std::size_t>(x.cols_);
  // Counts go into slot c+1 and are then prefix-summed, so cell c owns cellSeats_[cellStart_[c],
  // cellStart_[c+1]). Counts {2,0,1} become {0,2,0,1}, then {0,2,2,3}.
  x.cellStart_.assign(cells + 1, 0);
  std::vector<std::size_t> cellOfSeat(x.seats_.size());
  for (std::size_t i = 0; i < x.seats_.size(); ++i) {
    auto [r, c] = x.cellOf(x.seats_[i].at);
    cellOfSeat[i] = static_cast<std::size_t>(r) * static_cast<std::size_t>(x.cols_) +
                    static_cast<std::size_t>(c);
    ++x.cellStart_[cellOfSeat[i] + 1];
  }
  for (std::size_t c = 0; c < cells; ++c) x.cellStart_[c + 1] += x.cellStart_[c];
  x.cellSeats_.resize(x.seats_.size());
  // fill is each cell's write cursor. Because i rises, each cell lists its seats in index order.
  std::vector<std::uint32_t> fill(x.cellStart_.begin(), x.cellStart_.end() - 1);
  for (std::size_t i = 0; i < x.seats_.size(); ++i) {
    x.cellSeats_[fill[cellOfSeat[i]]++] = static_cast<std::uint32_t>(i);
  }

  // -1 marks a reach not yet computed. Relaxed atomics let concurrent callers both compute the
  // same deterministic value and store it.
  x.reach_ = std::make_unique<std::atomic<double>[]>(x.seats_.size());
  for (std::size_t i = 0; i < x.seats_.size(); ++i)
    x.reach_[i].store(-1, std::memory_order_relaxed);
  return x;
}

// The reach is half the mean distance to the nearest kReachNeighbours other seats. If those
// average 10 km, the reach is 5 km. It is 0 when there is no other seat.
double SeatIndex::reachKm(std::size_t i) const {
  if (const double known = reach_[i].load(std::memory_order_relaxed); known >= 0) return known;
  std::vector<NearSeat> near = nearest(seats_[i].at, kReachNeighbours, i);
  double sum = 0;
  for (const NearSeat& n : near) sum += n.km;
  const double reach = near.empty() ? 0 : sum / static_cast<double>(near.size()) / 2;
  reach_[i].store(reach, std::memory_order_relaxed);
  return reach;
}

std::pair<int, int> SeatIndex::cellOf(cities::LatLon p) const {
  // floor, not truncation, so points south or west of the grid give negative indices, which the
  // clamp then moves onto the edge.
  int r = static_cast<int>(std::floor((p.lat - south_) / kCellDeg));
  int c = static_cast<int>(std::floor((p.lon - west_) / kCellDeg));
  return {std::clamp(r, 0, rows_ - 1), std::clamp(c, 0, cols_ - 1)};
}

std::optional<std::size_t> SeatIndex::find(std::string_view uf, std::string_view city) const {
  std::string code = domain::NormalizeCity(uf);
  std::string name = domain::NormalizeCity(city);
  // An empty UF or city never matches, even if a key of that shape could exist.
  if (code.empty() || name.empty()) return std::nullopt;
  auto it = byKey_.find(keyOf(code, name));
  if (it == byKey_.end()) return std::nullopt;
  return it->second;
}

std::vector<NearSeat> SeatIndex::nearest(cities::LatLon p, std::size_t k,
                                         std::size_t except) const {
  // best.front() is the farthest of the k kept so far, so one comparison decides whether a new
  // seat enters.
  std::vector<NearSeat> best;  // a max-heap on km, at most k long
  if (k == 0 || seats_.empty()) return best;
  auto farther = [](const NearSeat& a, const NearSeat& b) { return a.km < b.km; };
  auto [pr, pc] = cellOf(p);
  // A point off the grid is clamped onto its edge; its true distance to the edge cells then
  // adds to every ring's bound, which only makes the search look further than needed.
  const int maxRing = std::max(rows_, cols_);
  for (int ring = 0; ring <= maxRing; ++ring) {
    // Every seat in this ring or beyond is at least this far away.
    const double bound = ring <= 1 ? 0 : (ring - 1) * kCellDeg * kMinKmPerDeg;
    // Stops once k seats are held and no unvisited ring can hold a closer one.
    if (best.size() == k && bound > best.front().km) break;
    for (int r = pr - ring; r <= pr + ring; ++r) {
      if (r < 0 || r >= rows_) continue;
      const bool edgeRow = r == pr - ring || r == pr + ring;
      // Edge rows scan every column of the ring. Inner rows jump by 2·ring, visiting only the two
      // edge columns; in ring 2 these are pc−2 and pc+2. Ring 0 visits its one cell.
      for (int c = pc - ring; c <= pc + ring; c += (edgeRow || ring == 0) ? 1 : 2 * ring) {
        if (c < 0 || c >= cols_) continue;
        const std::size_t cell = static_cast<std::size_t>(r) * static_cast<std::size_t>(cols_) +
                                 static_cast<std::size_t>(c);
        for (std::uint32_t s = cellStart_[cell]; s < cellStart_[cell + 1]; ++s) {
          const std::size_t i = cellSeats_[s];
          if (i == except) continue;
          const double km = DistanceKm(p, seats_[i].at);
          if (best.size() < k) {
            best.push_back({i, km});
            std::push_heap(best.begin(), best.end(), farther);
          } else if (km < best.front().km) {
            std::pop_heap(best.begin(), best.end(), farther);
            best.back() = {i, km};
            std::push_heap(best.begin(), best.end(), farther);
          }
        }
      }
    }
  }
  // sort_heap with the km-less comparator leaves the results ascending, nearest first, which
  // callers read through front().
  std::sort_heap(best.begin(), best.end(), farther);
  return best;
}

const SeatIndex& BuiltinSeatIndex() {
  // Built on the first call and returned as the same instance afterwards; the language
  // synchronises initialisation of a function-local static.
  static const base::NoDestructor<SeatIndex> index(SeatIndex::build(cities::BuiltinSeatTable()));
  return *index;
}

}  // namespace mirvale::geocheck
