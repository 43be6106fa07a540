#include "internal/cities/seat_table.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <vector>

#include "internal/cities/catalog_index.h"

namespace mirvale::cities {
namespace {

// Room for the official list of 5,571 seats, so a full table fills without rehashing.
constexpr std::size_t kSeatReserve = 5571;

base::Error lineError(std::size_t lineNo, std::string_view detail) {
  return base::Error::New("cities: seat table line " + std::to_string(lineNo) + ": " +
                          std::string(detail));
}

std::vector<std::string_view> splitTabs(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// A whole field as a finite number; from_chars alone would accept a prefix or "nan".
std::optional<double> parseDegrees(std::string_view field) {
  double value = 0;
  const char* end = field.data() + field.size();
  auto [ptr, ec] = std::from_chars(field.data(), end, value);
  if (ec != std::errc() || ptr != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

}  // namespace

std::size_t SeatTable::PairHash::operator()(const std::pair<std::string, std::string>& key) const {
  std::hash<std::string_view> h;
  return h(key.first) * 31u ^ h(key.second);
}

SeatTable SeatTable::load(std::string_view text) {
  SeatTable t;
  t.seats_.reserve(kSeatReserve);
  std::size_t lineNo = 0;
  // A table with a fault keeps only the error: no half-read table is ever used.
  auto failed = [&lineNo](std::string_view detail) {
    SeatTable f;
    f.err_ = lineError(lineNo, detail);
    return f;
  };
  while (!text.empty()) {
    ++lineNo;
    std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
    if (line.empty() || line.front() == '#') continue;

    std::vector<std::string_view> fields = splitTabs(line);
    if (fields.size() != 4) {
      return failed("expected 4 tab-separated fields, got " + std::to_string(fields.size()));
    }
    if (fields[0].empty() || fields[1].empty()) return failed("empty UF or name");
    std::optional<double> lat = parseDegrees(fields[2]);
    std::optional<double> lon = parseDegrees(fields[3]);
    if (!lat || !lon) return failed("coordinates are not numbers");
    // The generator writes codes and names already normalised, so they are stored as they are;
    // only the question is normalised.
    auto key = std::pair{std::string(fields[0]), std::string(fields[1])};
    if (!t.seats_.try_emplace(std::move(key), LatLon{*lat, *lon}).second) {
      return failed("repeated UF and name");
    }
  }
  return t;
}

std::optional<LatLon> SeatTable::find(std::string_view uf, std::string_view city) const {
  std::string code = normalizeUF(uf);
  if (code.empty()) return std::nullopt;
  std::string name = Normalize(city);
  if (name.empty()) return std::nullopt;
  auto it = seats_.find(std::pair{std::move(code), std::move(name)});
  if (it == seats_.end()) return std::nullopt;
  return it->second;
}

void SeatTable::forEach(
    const std::function<void(std::string_view uf, std::string_view city, LatLon at)>& visit) const {
  for (const auto& [key, at] : seats_) visit(key.first, key.second, at);
}

}  // namespace mirvale::cities
