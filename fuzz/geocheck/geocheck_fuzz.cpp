// Fuzzes the check of a row as read from a parameter file: the coordinates text and the label
// are outside input. The first line of the input is the label, the rest the coordinates text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "internal/domain/record.h"
#include "internal/geocheck/check.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t eol = text.find('\n');
  mirvale::domain::CentralRecord row;
  row.City = std::string(text.substr(0, eol));
  row.Map = eol == std::string_view::npos ? "" : std::string(text.substr(eol + 1));

  using namespace mirvale::geocheck;
  const std::optional<mirvale::cities::LatLon> at = ParseMap(row.Map);
  if (at) check(std::isfinite(at->lat) && std::isfinite(at->lon));
  const Verdict v = CheckRow(row);
  check((v.finding == Finding::Unparseable) == !at.has_value());
  if (v.seat && v.point) check(std::isfinite(v.seatKm) && v.seatKm >= 0);
  check(!Describe(v).empty());
  return 0;
}
