#include "desktop/map_data.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "internal/base/no_destructor.h"
#include "internal/domain/label.h"
#include "internal/geocheck/check.h"
#include "internal/geocheck/seat_index.h"

namespace mirvale::desktop {
namespace {

// Four decimals (about 11 m) are more than a map of the country can show, and keep the text
// small.
double round4(double v) { return std::round(v * 1e4) / 1e4; }

// The seats never change: their part of the text is written once.
const std::string& seatsText() {
  static const base::NoDestructor<std::string> text([] {
    const geocheck::SeatIndex& index = geocheck::BuiltinSeatIndex();
    nlohmann::json seats = nlohmann::json::array();
    seats.get_ref<nlohmann::json::array_t&>().reserve(index.size() * 2);
    for (std::size_t i = 0; i < index.size(); ++i) {
      seats.push_back(round4(index.seat(i).at.lat));
      seats.push_back(round4(index.seat(i).at.lon));
    }
    return "\"seats\":" + seats.dump();
  }());
  return *text;
}

}  // namespace

std::string MapDataJson(const std::vector<domain::CentralRecord>& rows, std::string_view error) {
  using nlohmann::json;

  // The rows by column rather than as one object each: the page parses a few long arrays many
  // times faster than thousands of small objects (the largest file's open is measured by
  // desktop/frontend/bench/map-bench.mjs).
  json labels = json::array();
  json envs = json::array();
  json envOf = json::array();
  json lat = json::array();
  json lon = json::array();
  json flagged = json::array();
  for (json* column : {&labels, &envOf, &lat, &lon}) {
    column->get_ref<json::array_t&>().reserve(rows.size());
  }
  std::vector<std::string> envNames;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const domain::CentralRecord& row = rows[i];
    const geocheck::Verdict v = geocheck::CheckRow(row);
    labels.push_back(row.City);
    const std::string env = domain::parseEnvFromDisplay(row.City);
    auto known = std::find(envNames.begin(), envNames.end(), env);
    if (known == envNames.end()) {
      envNames.push_back(env);
      envs.push_back(env);
      known = envNames.end() - 1;
    }
    envOf.push_back(known - envNames.begin());
    lat.push_back(v.point ? json(round4(v.point->lat)) : json(nullptr));
    lon.push_back(v.point ? json(round4(v.point->lon)) : json(nullptr));
    if (v.flagged()) {
      json f = {{"row", i},
                {"reason", geocheck::FindingCode(v.finding)},
                {"message", geocheck::Describe(v)}};
      if (v.seat) {
        if (v.point) f["km"] = std::lround(v.seatKm);
        f["seat"] = json::array({v.seat->lat, v.seat->lon});
      }
      flagged.push_back(std::move(f));
    }
  }

  json doc = {{"labels", std::move(labels)}, {"envs", std::move(envs)},
              {"env", std::move(envOf)},     {"lat", std::move(lat)},
              {"lon", std::move(lon)},       {"flagged", std::move(flagged)}};
  if (!error.empty()) doc["error"] = std::string(error);
  // Labels read from a damaged file may hold invalid UTF-8: replace rather than fail.
  const std::string rest = doc.dump(-1, ' ', false, json::error_handler_t::replace);
  // rest is "{...}" with the row lists in it: the seats go first.
  const std::string& seats = seatsText();
  std::string out;
  out.reserve(seats.size() + rest.size() + 1);
  out += '{';
  out += seats;
  out += ',';
  out.append(rest, 1);
  return out;
}

std::string MapDataCache::Text(std::vector<domain::CentralRecord> rows) {
  std::shared_ptr<const Entry> last;
  {
    std::lock_guard lock(mu_);
    last = last_;
  }
  if (last && last->rows == rows) return last->text;
  auto entry = std::make_shared<Entry>();
  entry->text = MapDataJson(rows, "");
  entry->rows = std::move(rows);
  std::string text = entry->text;
  std::lock_guard lock(mu_);
  last_ = std::move(entry);
  return text;
}

}  // namespace mirvale::desktop
