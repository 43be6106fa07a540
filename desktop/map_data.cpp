#include "desktop/map_data.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "internal/domain/label.h"
#include "internal/geocheck/check.h"
#include "internal/geocheck/seat_index.h"

namespace mirvale::desktop {
namespace {

// Four decimals (about 11 m) are more than a map of the country can show, and keep the text
// small.
double round4(double v) { return std::round(v * 1e4) / 1e4; }

}  // namespace

std::string MapDataJson(const std::vector<domain::CentralRecord>& rows, std::string_view error) {
  using nlohmann::json;
  const geocheck::SeatIndex& index = geocheck::BuiltinSeatIndex();
  json seats = json::array();
  seats.get_ref<json::array_t&>().reserve(index.size() * 2);
  for (std::size_t i = 0; i < index.size(); ++i) {
    seats.push_back(round4(index.seat(i).at.lat));
    seats.push_back(round4(index.seat(i).at.lon));
  }

  json out = json::array();
  out.get_ref<json::array_t&>().reserve(rows.size());
  for (const domain::CentralRecord& row : rows) {
    const geocheck::Verdict v = geocheck::CheckRow(row);
    json r = {{"label", row.City}, {"env", domain::parseEnvFromDisplay(row.City)}};
    r["lat"] = v.point ? json(v.point->lat) : json(nullptr);
    r["lon"] = v.point ? json(v.point->lon) : json(nullptr);
    r["flagged"] = v.flagged();
    if (v.flagged()) {
      r["reason"] = geocheck::FindingCode(v.finding);
      r["message"] = geocheck::Describe(v);
      if (v.seat) {
        if (v.point) r["km"] = std::lround(v.seatKm);
        r["seat"] = json::array({v.seat->lat, v.seat->lon});
      }
    }
    out.push_back(std::move(r));
  }

  json doc = {{"seats", std::move(seats)}, {"rows", std::move(out)}};
  if (!error.empty()) doc["error"] = std::string(error);
  // Labels read from a damaged file may hold invalid UTF-8: replace rather than fail.
  return doc.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace mirvale::desktop
