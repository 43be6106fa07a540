// The page's map as one JSON text: every municipal seat (the country's shape) and every row of
// the parameter file with its coordinates check, by column. The bound method GetMapData answers it.
//
//   {"seats": [lat, lon, lat, lon, ...],
//    "labels": ["...", ...], "envs": ["Default", "DEMO"], "env": [0, 1, ...],
//    "lat": [-23.55, null, ...], "lon": [-46.63, null, ...],
//    "flagged": [{"row": 1, "reason": "far-from-seat", "message": "a 412 km da sede municipal,
//    ...",
//                 "km": 412, "seat": [lat, lon]}, ...],
//    "error": "..."}
//
// One entry per row in each of labels, env, lat and lon, in the file's order. "env" indexes
// "envs", the labels' environments ("Default" without a fourth part, else upper case); "lat" and
// "lon" are null for coordinates that do not parse; "flagged" lists the flagged rows by index,
// "reason" a geocheck::FindingCode, "km" (whole kilometres to the seat) and "seat" present when
// the municipality is known ("km" when the point parsed too); "error" only when the rows could
// not be read (then every row list is empty).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "internal/domain/record.h"

namespace mirvale::desktop {

std::string MapDataJson(const std::vector<domain::CentralRecord>& rows, std::string_view error);

// The last answer and the rows it was built from. The map is opened again and again on a file
// that has not changed, and checking every row and writing the text is most of the call's cost
// at large files. Keyed on the rows themselves rather than on the file's identity: a change
// within one tick of the file system's clock keeps the identity but not the rows. Any thread.
class MapDataCache {
 public:
  // MapDataJson(rows, ""), reused while the rows are those of the last call.
  std::string Text(std::vector<domain::CentralRecord> rows);

 private:
  struct Entry {
    std::vector<domain::CentralRecord> rows;
    std::string text;
  };
  std::mutex mu_;
  std::shared_ptr<const Entry> last_;  // guarded by mu_; compared and copied outside it
};

}  // namespace mirvale::desktop
