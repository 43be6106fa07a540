/*
 * Turns a row's label and its "lat;lon" text into a Verdict. CheckRow takes the UF and city from
 * the label, CheckMap parses the text, and CheckCoordinates applies the box, catalogue and
 * nearest-seat tests in that order against the shared BuiltinSeatIndex. FindingCode and Describe
 * then render a verdict as a stable code or as the operator's message. Seat fields are filled
 * whenever the catalogue knows the city, even for unparseable or out-of-box points.
 */
#include "internal/geocheck/check.h"

#include <charconv>
#include <cmath>
#include <string>

#include "internal/domain/label.h"
#include "internal/domain/text.h"
#include "internal/geocheck/distance.h"
#include "internal/geocheck/seat_index.h"

namespace mirvale::geocheck {
namespace {

// Succeeds only when from_chars consumes the whole trimmed field and the value is finite. So
// "nan", "inf", decimal commas ("-23,5" stops at the comma), inner blanks and an empty field all
// give nullopt.
std::optional<double> parseNumber(std::string_view field) {
  field = domain::trimSpace(field);
  // from_chars takes no leading "+", which a hand-edited file may have.
  if (field.size() > 1 && field.front() == '+' && field[1] != '-') field.remove_prefix(1);
  double value = 0;
  const char* end = field.data() + field.size();
  auto [ptr, ec] = std::from_chars(field.data(), end, value);
  if (field.empty() || ec != std::errc() || ptr != end || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

bool insideBrazil(cities::LatLon p) {
  // Bounds are inclusive, so a point exactly on an edge of the box counts as inside.
  return p.lat >= kBoxSouth && p.lat <= kBoxNorth && p.lon >= kBoxWest && p.lon <= kBoxEast;
}

// Whole kilometres only; lround rounds halves away from zero, so 412.5 becomes "413".
std::string kmText(double km) { return std::to_string(std::lround(km)); }

}  // namespace

std::optional<cities::LatLon> ParseMap(std::string_view map) {
  // Splits at the first ';'. Anything after a second ';' stays in the longitude field and fails
  // there: "-23;-46;0" leaves "-46;0", which is not fully consumed.
  const std::size_t semi = map.find(';');
  if (semi == std::string_view::npos) return std::nullopt;
  std::optional<double> lat = parseNumber(map.substr(0, semi));
  std::optional<double> lon = parseNumber(map.substr(semi + 1));
  if (!lat || !lon) return std::nullopt;
  return cities::LatLon{*lat, *lon};
}

// Takes the text between the first and second " - ". For example, "SANTA LUZIA - MG - ONPREMISE -
// DEMO" gives "MG", and "X - SP" with no second separator gives "SP". The result is trimmed but
// not normalised.
std::string LabelUF(std::string_view label) {
  constexpr std::string_view kSep = " - ";
  const std::size_t first = label.find(kSep);
  if (first == std::string_view::npos) return {};
  std::string_view rest = label.substr(first + kSep.size());
  return std::string(domain::trimSpace(rest.substr(0, rest.find(kSep))));
}

Verdict CheckCoordinates(std::string_view uf, std::string_view city, cities::LatLon at) {
  Verdict v;
  v.point = at;
  const SeatIndex& seats = BuiltinSeatIndex();
  // The lookup comes before the box test so that an out-of-box verdict can still carry the seat
  // and its distance for Describe.
  std::optional<std::size_t> own = seats.find(uf, city);
  if (own) {
    const Seat& s = seats.seat(*own);
    v.uf = s.uf;
    v.city = s.name;
    v.seat = s.at;
    v.seatKm = DistanceKm(at, s.at);
    v.allowanceKm = std::max(kMinAllowanceKm, seats.reachKm(*own));
  }
  if (!insideBrazil(at)) {
    v.finding = Finding::OutsideBrazil;
    return v;
  }
  if (!own) {
    v.finding = Finding::UnknownCity;
    return v;
  }
  // Within kMinAllowanceKm of its own seat a point is always plausible, and the nearest-seat
  // search is skipped.
  if (v.seatKm <= kMinAllowanceKm) return v;
  // The search excludes the municipality's own seat. It returns nothing only when the table has no
  // other seat, and then the point is left plausible.
  std::vector<NearSeat> nearer = seats.nearest(at, 1, *own);
  if (nearer.empty()) return v;
  const double otherKm = nearer.front().km;
  // Example: seatKm 10, allowance 15, nearest other seat 2 km away. beyondReach is false, but 2 ×
  // 4 = 8 < 10, so atAnotherSeat flags it. With the other seat 12 km away, neither test holds.
  const bool beyondReach = v.seatKm > v.allowanceKm && otherKm < v.seatKm;
  const bool atAnotherSeat = otherKm * kAtAnotherSeatRatio < v.seatKm;
  if (beyondReach || atAnotherSeat) {
    const Seat& other = seats.seat(nearer.front().index);
    v.finding = Finding::FarFromSeat;
    v.nearerSeat = other.name + "/" + other.uf;
    v.nearerKm = otherKm;
  }
  return v;
}

Verdict CheckMap(std::string_view uf, std::string_view city, std::string_view map) {
  std::optional<cities::LatLon> at = ParseMap(map);
  // When the text does not parse, point and seatKm stay unset, but the municipality is still
  // resolved so the caller can see which seat was meant.
  if (!at) {
    Verdict v;
    v.finding = Finding::Unparseable;
    const SeatIndex& seats = BuiltinSeatIndex();
    if (std::optional<std::size_t> own = seats.find(uf, city)) {
      v.uf = seats.seat(*own).uf;
      v.city = seats.seat(*own).name;
      v.seat = seats.seat(*own).at;
    }
    return v;
  }
  return CheckCoordinates(uf, city, *at);
}

Verdict CheckRow(const domain::CentralRecord& row) {
  // Both UF and city come from the same label; SeatIndex::find normalises them again.
  return CheckMap(LabelUF(row.City), domain::parseCanonicalCity(row.City), row.Map);
}

std::string_view FindingCode(Finding f) {
  switch (f) {
    case Finding::Plausible: return "ok";
    case Finding::Unparseable: return "unparseable";
    case Finding::OutsideBrazil: return "outside-brazil";
    case Finding::UnknownCity: return "unknown-city";
    case Finding::FarFromSeat: return "far-from-seat";
  }
  // Reached only for a value outside the listed enumerators.
  return "ok";
}

std::string Describe(const Verdict& v) {
  switch (v.finding) {
    case Finding::Plausible: return "a " + kmText(v.seatKm) + " km da sede municipal";
    case Finding::Unparseable: return "coordenadas ilegiveis";
    case Finding::OutsideBrazil:
      // Quotes the distance only when the city was found, since seatKm is otherwise 0.
      return v.seat ? "fora do Brasil, a " + kmText(v.seatKm) + " km da sede municipal"
                    : "fora do Brasil";
    case Finding::UnknownCity: return "cidade nao encontrada no catalogo";
    case Finding::FarFromSeat:
      return "a " + kmText(v.seatKm) + " km da sede municipal, mais perto da sede de " +
             v.nearerSeat + " (" + kmText(v.nearerKm) + " km)";
  }
  return {};
}

}  // namespace mirvale::geocheck
