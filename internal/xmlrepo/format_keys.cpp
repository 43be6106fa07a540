// Record keys and the two passes over rows (dedupTables, tablesToRecords).
#include <algorithm>
#include <unordered_map>

#include "internal/domain/text.h"
#include "internal/xmlrepo/format.h"

namespace mirvale::xmlrepo {
namespace {

constexpr std::string_view kLabelSeparator = " - ";
constexpr char kUnitSeparator = '\x1F';

bool isCombiningDiacritic(char32_t c) { return c >= 0x0300 && c <= 0x036F; }

bool isASCIISpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The record key of a City/EnvType pair, or "" when the city part normalises to nothing.
std::string keyOf(std::string_view city, std::string_view envType) {
  std::string key = normalizeCity(canonicalPrefix(city));
  if (key.empty()) return key;
  key.push_back(kUnitSeparator);
  key += envKeyPart(envType);
  return key;
}

// The index of the surviving row of each record key (the last one in input order), in key
// byte order. Keyless rows are left out.
std::vector<std::size_t> survivors(const std::vector<xmlTable>& rows) {
  std::unordered_map<std::string, std::size_t> slotOf;
  slotOf.reserve(rows.size());
  struct Slot {
    const std::string* key;  // points into slotOf, whose nodes never move
    std::size_t row;
  };
  std::vector<Slot> slots;
  slots.reserve(rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string key = recordKey(rows[i]);
    if (key.empty()) continue;
    auto [it, inserted] = slotOf.try_emplace(std::move(key), slots.size());
    if (inserted) {
      slots.push_back({&it->first, i});
    } else {
      slots[it->second].row = i;
    }
  }
  // std::string compares as unsigned bytes, a prefix first.
  std::sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return *a.key < *b.key; });
  std::vector<std::size_t> order;
  order.reserve(slots.size());
  for (const Slot& s : slots) order.push_back(s.row);
  return order;
}

}  // namespace

std::string normalizeCity(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  if (domain::isASCII(text)) {
    for (char c : text) out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    return out;
  }
  for (char32_t c : domain::decomposeNFD(text)) {
    if (isCombiningDiacritic(c)) continue;
    if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
    domain::appendRune(out, c);
  }
  return out;
}

std::string_view canonicalPrefix(std::string_view city) {
  return city.substr(0, city.find(kLabelSeparator));
}

std::string envKeyPart(std::string_view envType) {
  if (!domain::isASCII(envType)) return domain::toUpperSimple(domain::trimSpace(envType));
  // ASCII White_Space is tab to CR and space; the simple upper-case mapping is a-z to A-Z.
  std::size_t start = 0, end = envType.size();
  while (start < end && isASCIISpace(envType[start])) ++start;
  while (end > start && isASCIISpace(envType[end - 1])) --end;
  std::string out(envType.substr(start, end - start));
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string composeKey(std::string_view cityPrefix, std::string_view envType) {
  std::string key = normalizeCity(cityPrefix);
  key.push_back(kUnitSeparator);
  key += envKeyPart(envType);
  return key;
}

std::string recordKey(const xmlTable& row) { return keyOf(row.City, row.EnvType); }

std::string centralKey(const domain::CentralRecord& record) {
  return keyOf(record.City, record.EnvType);
}

xmlTable recordToTable(const domain::CentralRecord& record) {
  return xmlTable{{}, record.City, record.URL, record.Map, record.EnvType, record.DeployType};
}

domain::CentralRecord tableToRecord(const xmlTable& row) {
  return domain::CentralRecord{row.City, row.URL, row.Map, row.EnvType, row.DeployType};
}

std::vector<xmlTable> dedupTables(const std::vector<xmlTable>& rows) {
  std::vector<xmlTable> out;
  const std::vector<std::size_t> order = survivors(rows);
  out.reserve(order.size());
  for (std::size_t i : order) out.push_back(rows[i]);
  return out;
}

std::vector<domain::CentralRecord> tablesToRecords(const std::vector<xmlTable>& rows) {
  std::vector<domain::CentralRecord> out;
  const std::vector<std::size_t> order = survivors(rows);
  out.reserve(order.size());
  for (std::size_t i : order) out.push_back(tableToRecord(rows[i]));
  return out;
}

}  // namespace mirvale::xmlrepo
