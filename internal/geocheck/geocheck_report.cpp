// How the coordinates rule fares on cases made from the seat table itself, as a Markdown table:
// each seat at its own place, at a homonym's, at its nearest neighbour's, with latitude and
// longitude swapped, and moved 5, 20 and 50 km in a random direction (per size class).
//
//   build/internal/geocheck/geocheck_report [seed]
#include <array>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "internal/geocheck/check.h"
#include "internal/geocheck/distance.h"
#include "internal/geocheck/seat_index.h"

namespace {

using mirvale::cities::LatLon;
using namespace mirvale::geocheck;

// Returns 0 for an empty whole, so a size class with no municipalities prints 0.0% instead of
// dividing by zero.
double pct(std::size_t part, std::size_t whole) {
  return whole == 0 ? 0 : 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

void row(const char* name, std::size_t flagged, std::size_t total, const char* note) {
  std::printf("| %s | %zu of %zu (%.1f%%) | %s |\n", name, flagged, total, pct(flagged, total),
              note);
}

// Size classes by the estimated reach.
constexpr std::array<double, 5> kClassFloor = {0, 5, 10, 20, 50};
// Indexed in step with kClassFloor: name c covers reaches from kClassFloor[c] up to the next
// floor.
const char* const kClassName[] = {"reach < 5 km", "5-10 km", "10-20 km", "20-50 km", ">= 50 km"};

// Climbs while the next floor is at most the reach. A reach of 12 passes 5 and 10 and stops before
// 20, giving class 2 ("10-20 km"). A reach of 80 gives class 4.
std::size_t classOf(double reachKm) {
  std::size_t c = 0;
  while (c + 1 < kClassFloor.size() && reachKm >= kClassFloor[c + 1]) ++c;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  // Defaults to 23; a non-numeric argument makes strtoul return 0, which is then used as the seed.
  const unsigned seed = argc > 1 ? static_cast<unsigned>(std::strtoul(argv[1], nullptr, 10)) : 23u;
  const SeatIndex& seats = BuiltinSeatIndex();
  const std::size_t n = seats.size();
  if (n == 0) {
    std::fprintf(stderr, "no seat table\n");
    return 1;
  }

  std::printf("| case (from the built-in table, %zu seats) | flagged | note |\n|---|---|---|\n", n);

  std::size_t own = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Seat& s = seats.seat(i);
    own += CheckCoordinates(s.uf, s.name, s.at).flagged();
  }
  row("every municipality at its own seat", own, n, "wanted 0");

  // Groups seat indices by normalised name across all UFs; names held by a single seat are skipped
  // below.
  std::map<std::string, std::vector<std::size_t>> byName;
  for (std::size_t i = 0; i < n; ++i) byName[seats.seat(i).name].push_back(i);
  std::size_t pairs = 0, pairsFlagged = 0, homonymTowns = 0;
  // -1 means no homonym pair has been missed yet; the line at the end prints only once a miss is
  // recorded.
  double closestMissedKm = -1;
  for (const auto& [name, group] : byName) {
    if (group.size() < 2) continue;
    // Every ordered pair is checked, so a name shared by three seats contributes 6 pairs.
    for (std::size_t i : group) {
      ++homonymTowns;
      for (std::size_t h : group) {
        if (h == i) continue;
        ++pairs;
        const Seat& s = seats.seat(i);
        Verdict v = CheckCoordinates(s.uf, s.name, seats.seat(h).at);
        if (v.flagged()) {
          ++pairsFlagged;
        } else if (closestMissedKm < 0 || v.seatKm < closestMissedKm) {
          closestMissedKm = v.seatKm;
        }
      }
    }
  }
  std::string note =
      std::to_string(homonymTowns) + " municipalities, every homonym's seat; wanted all";
  row("given a homonym's coordinates (another UF)", pairsFlagged, pairs, note.c_str());

  std::size_t nearFlagged = 0, underMin = 0, underReach = 0, ownSide = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Seat& s = seats.seat(i);
    std::vector<NearSeat> near = seats.nearest(s.at, 1, i);
    // near.front() is the nearest other seat, since nearest returns its results closest first.
    Verdict v = CheckCoordinates(s.uf, s.name, seats.seat(near.front().index).at);
    if (v.flagged()) {
      ++nearFlagged;
    } else if (v.seatKm <= kMinAllowanceKm) {
      ++underMin;
    } else if (v.seatKm <= v.allowanceKm) {
      ++underReach;
    } else {
      ++ownSide;
    }
  }
  note = "not flagged: " + std::to_string(underMin) + " neighbours within " +
         std::to_string(static_cast<int>(kMinAllowanceKm)) + " km, " + std::to_string(underReach) +
         " nearer than the reach, " + std::to_string(ownSide) + " other";
  row("given the nearest other seat's coordinates", nearFlagged, n, note.c_str());

  std::size_t swapped = 0, swappedOutside = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Seat& s = seats.seat(i);
    Verdict v = CheckCoordinates(s.uf, s.name, LatLon{s.at.lon, s.at.lat});
    swapped += v.flagged();
    // Counts how many swapped points the box test catches, as opposed to the later tests.
    swappedOutside += v.finding == Finding::OutsideBrazil;
  }
  note = std::to_string(swappedOutside) + " of them outside Brazil's box; wanted all";
  row("latitude and longitude swapped", swapped, n, note.c_str());

  // Moves: one random bearing per seat and distance, the same for every run with this seed.
  std::mt19937 rng(seed);
  // Bearings are drawn in seat order and then in move order, so the same seed and table reproduce
  // the same points.
  std::uniform_real_distribution<double> bearing(0.0, 360.0);
  constexpr std::array<double, 3> kMoves = {5, 20, 50};
  std::array<std::size_t, kClassFloor.size()> inClass{};
  // moved[m][c] counts flagged moves of distance kMoves[m] in size class c; movedAll[m] sums over
  // all classes.
  std::array<std::array<std::size_t, kClassFloor.size()>, kMoves.size()> moved{};
  std::array<std::size_t, kMoves.size()> movedAll{};
  for (std::size_t i = 0; i < n; ++i) {
    const Seat& s = seats.seat(i);
    // reachKm fills each seat's cached reach here, and the extremes loop below reads it back.
    const std::size_t c = classOf(seats.reachKm(i));
    ++inClass[c];
    for (std::size_t m = 0; m < kMoves.size(); ++m) {
      const bool f =
          CheckCoordinates(s.uf, s.name, MoveKm(s.at, bearing(rng), kMoves[m])).flagged();
      moved[m][c] += f;
      movedAll[m] += f;
    }
  }
  for (std::size_t m = 0; m < kMoves.size(); ++m) {
    std::string name =
        "every seat moved " + std::to_string(static_cast<int>(kMoves[m])) + " km, random direction";
    row(name.c_str(), movedAll[m], n, "rates per size class below");
  }

  std::printf(
      "\nMoved seats flagged, per size class (reach = half the mean distance to the %zu "
      "nearest seats; random seed %u):\n\n| size class | municipalities | 5 km | 20 km | "
      "50 km |\n|---|---|---|---|---|\n",
      kReachNeighbours, seed);
  // Columns follow kMoves order: 5, 20 and 50 km.
  for (std::size_t c = 0; c < kClassFloor.size(); ++c) {
    std::printf("| %s | %zu | %.1f%% | %.1f%% | %.1f%% |\n", kClassName[c], inClass[c],
                pct(moved[0][c], inClass[c]), pct(moved[1][c], inClass[c]),
                pct(moved[2][c], inClass[c]));
  }

  // The extremes of the estimate, to set beside the municipalities' known sizes.
  std::size_t small = 0, large = 0;
  // Starts at 1 because small and large already hold seat 0; ties keep the lower index.
  for (std::size_t i = 1; i < n; ++i) {
    if (seats.reachKm(i) < seats.reachKm(small)) small = i;
    if (seats.reachKm(i) > seats.reachKm(large)) large = i;
  }
  std::printf("\nSmallest reach: %s/%s %.1f km; largest: %s/%s %.1f km.\n",
              seats.seat(small).name.c_str(), seats.seat(small).uf.c_str(), seats.reachKm(small),
              seats.seat(large).name.c_str(), seats.seat(large).uf.c_str(), seats.reachKm(large));
  if (closestMissedKm >= 0) {
    std::printf("Closest homonym pair not flagged: %.1f km apart.\n", closestMissedKm);
  }
  return 0;
}
