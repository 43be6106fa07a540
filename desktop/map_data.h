// The page's map as one JSON text: every municipal seat (the country's shape) and every row of
// the parameter file with its coordinates check. The bound method GetMapData answers it.
//
//   {"seats": [lat, lon, lat, lon, ...],
//    "rows": [{"label": "...", "env": "Default", "lat": -23.55, "lon": -46.63, "flagged": false},
//             {"label": "...", "env": "DEMO", "lat": ..., "lon": ..., "flagged": true,
//              "reason": "far-from-seat", "message": "a 412 km da sede municipal, ...",
//              "km": 412, "seat": [lat, lon]}, ...],
//    "error": "..."}
//
// "env" is the label's environment ("Default" without a fourth part, else upper case); "lat" and
// "lon" are null for coordinates that do not parse; "reason" is a geocheck::FindingCode; "km"
// (whole kilometres to the seat) and "seat" are present when the row is flagged and its
// municipality is known; "error" only when the rows could not be read (then "rows" is empty).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/record.h"

namespace mirvale::desktop {

std::string MapDataJson(const std::vector<domain::CentralRecord>& rows, std::string_view error);

}  // namespace mirvale::desktop
