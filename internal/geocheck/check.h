// Whether a row's coordinates are plausible for its municipality, judged against the built-in
// coordinates of the 5,571 municipal seats. Pure functions of their arguments and the
// compiled-in table (read once, thread-safe): no input or output, safe on any thread.
//
// The rule. A row names its municipality (UF and city, from its label) and a point (its `Mapa`,
// "lat;lon"). In this order, the row is flagged when:
//
//   1. the point does not parse: two finite decimal numbers around one ";" (blanks around each
//      allowed);
//   2. the point lies outside Brazil's box: latitude -33.8 to 5.3, longitude -74.0 to -28.8 (a
//      positive longitude, the usual sign slip, and swapped latitude and longitude land here);
//   3. the catalogue does not hold the city under that UF;
//   4. the point is in another municipality's place, which is either of:
//      a. beyond the municipality's allowance from its own seat, and nearer to some other seat
//         than to its own;
//      b. more than kMinAllowanceKm from its own seat and at least kAtAnotherSeatRatio times
//         nearer to some other seat (a homonym's or a neighbour's seat, whatever the size).
//
// The allowance is max(kMinAllowanceKm, reach), where a municipality's reach is half the mean
// distance from its seat to the 6 nearest other seats: a border lies about midway between two
// seats, and 6 is about one ring of neighbours. Seats are dense where municipalities are small
// (3 to 10 km apart around the state capitals) and sparse in the Amazon (a hundred kilometres
// and more), so the allowance follows the municipality's size, from 3.6 km (Jandira, SP) to
// about 150 km (Barcelos, AM). The "nearer to some other seat" in (a) keeps a point that is
// still nearer its own seat than any other: a municipality whose territory stretches far to one
// side with no neighbouring seat there (the Amazon, the coast, the borders) is not cut to a
// circle. kMinAllowanceKm covers how far a geocoder's answer may lie from the seat (a town
// centre, a square) even where two seats face each other across a river (83 seats have another
// within 3 km), so below it nothing is flagged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "internal/cities/seat_table.h"
#include "internal/domain/record.h"

namespace mirvale::geocheck {

inline constexpr double kMinAllowanceKm = 3.0;
inline constexpr double kAtAnotherSeatRatio = 4.0;

// Brazil's box, with its islands (Trindade and Martim Vaz lie east of -29).
inline constexpr double kBoxSouth = -33.8, kBoxNorth = 5.3, kBoxWest = -74.0, kBoxEast = -28.8;

enum class Finding {
  Plausible,
  Unparseable,    // rule 1
  OutsideBrazil,  // rule 2
  UnknownCity,    // rule 3
  FarFromSeat,    // rule 4
};

struct Verdict {
  Finding finding = Finding::Plausible;
  std::optional<cities::LatLon> point;  // the parsed coordinates
  std::optional<cities::LatLon> seat;   // the municipality's seat, when the catalogue knows it
  std::string uf, city;                 // normalised, as looked up
  double seatKm = 0;                    // from the point to the seat, when both are known
  double allowanceKm = 0;               // the municipality's allowance, when the catalogue knows it
  // For FarFromSeat: the nearest other seat ("NAME/UF") and its distance from the point.
  std::string nearerSeat;
  double nearerKm = 0;

  bool flagged() const { return finding != Finding::Plausible; }
};

// The verdict on a point for `city` under `uf` (normalised here).
Verdict CheckCoordinates(std::string_view uf, std::string_view city, cities::LatLon at);
// The same for a coordinates text ("lat;lon").
Verdict CheckMap(std::string_view uf, std::string_view city, std::string_view map);
// The same for a row: UF and city from its label ("CITY - UF - ..."), the point from its Map.
Verdict CheckRow(const domain::CentralRecord& row);

// "lat;lon" as two finite numbers, or std::nullopt.
std::optional<cities::LatLon> ParseMap(std::string_view map);
// The UF field of a display label (its second " - " part, trimmed), empty when there is none.
std::string LabelUF(std::string_view label);

// A stable code for each finding: "ok", "unparseable", "outside-brazil", "unknown-city",
// "far-from-seat".
std::string_view FindingCode(Finding f);
// What the operator reads about a verdict, in Portuguese, e.g.
// "a 412 km da sede municipal, mais perto da sede de SANTA LUZIA/MA (0 km)".
std::string Describe(const Verdict& v);

}  // namespace mirvale::geocheck
