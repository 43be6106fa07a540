// Record keys and the de-duplication of rows (dedupTables).
#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <utility>

#include "internal/domain/text.h"
#include "internal/xmlrepo/format.h"

namespace mirvale::xmlrepo {
namespace {

constexpr char kUnitSeparator = '\x1F';

bool isCombiningDiacritic(char32_t c) { return c >= 0x0300 && c <= 0x036F; }

bool isASCIISpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

char upperASCII(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

void appendNormalizedCity(std::string& out, std::string_view text) {
  // ASCII has no decomposition and no combining mark: only a-z change.
  const std::size_t old = out.size();
  out.resize(old + text.size());
  char* dst = out.data() + old;
  std::size_t i = 0;
  for (; i < text.size() && static_cast<unsigned char>(text[i]) < 0x80; ++i)
    dst[i] = upperASCII(text[i]);
  if (i == text.size()) return;
  out.resize(old);
  for (char32_t c : domain::decomposeNFD(text)) {
    if (isCombiningDiacritic(c)) continue;
    if (c >= U'a' && c <= U'z') c = c - U'a' + U'A';
    domain::appendRune(out, c);
  }
}

void appendEnvKeyPart(std::string& out, std::string_view envType) {
  if (!domain::isASCII(envType)) {
    out += domain::toUpperSimple(domain::trimSpace(envType));
    return;
  }
  // ASCII White_Space is tab to CR and space; the simple upper-case mapping is a-z to A-Z.
  std::size_t start = 0, end = envType.size();
  while (start < end && isASCIISpace(envType[start])) ++start;
  while (end > start && isASCIISpace(envType[end - 1])) --end;
  for (char c : envType.substr(start, end - start)) out.push_back(upperASCII(c));
}

// The record key of a City/EnvType pair, or "" when the city part normalises to nothing.
std::string keyOf(std::string_view city, std::string_view envType) {
  const std::string_view prefix = canonicalPrefix(city);
  std::string key;
  key.reserve(prefix.size() + 1 + envType.size());
  appendNormalizedCity(key, prefix);
  if (key.empty()) return key;
  key.push_back(kUnitSeparator);
  appendEnvKeyPart(key, envType);
  return key;
}

// Unsigned big-endian value of the first eight bytes, padded with zeros. Two keys whose heads
// differ compare as their heads do; equal heads need the full comparison.
std::uint64_t headOf(std::string_view key) {
  std::uint64_t head = 0;
  for (std::size_t k = 0; k < 8; ++k) {
    head = head << 8 | (k < key.size() ? static_cast<unsigned char>(key[k]) : 0u);
  }
  return head;
}

// The index of the surviving row of each record key (the last one in input order), in key
// byte order. Keyless rows are left out.
//
// The keys are built back to back in one buffer and found through an open-addressing table of
// twice the number of rows, so that a file of thousands of rows costs a handful of allocations
// rather than several per row.
std::vector<std::size_t> survivors(const std::vector<domain::CentralRecord>& rows) {
  if (rows.empty()) return {};
  struct Slot {
    std::size_t offset, length;  // the key within `keys`
    std::size_t hash;
    std::size_t row;     // the last row seen with this key
    std::uint64_t head;  // the first 8 key bytes, big-endian, zero-padded: sorts most pairs
  };
  std::string keys;
  std::size_t estimate = 0;
  for (const domain::CentralRecord& row : rows)
    estimate += row.City.size() + row.EnvType.size() + 1;
  keys.reserve(estimate);
  std::vector<Slot> slots;
  slots.reserve(rows.size());
  std::size_t tableSize = 1;
  while (tableSize < 2 * rows.size()) tableSize <<= 1;
  const std::size_t mask = tableSize - 1;
  std::vector<std::uint32_t> table(tableSize, 0);  // slot index + 1; 0 is empty
  const auto keyOfSlot = [&](const Slot& s) {
    return std::string_view(keys).substr(s.offset, s.length);
  };

  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t start = keys.size();
    appendNormalizedCity(keys, canonicalPrefix(rows[i].City));
    if (keys.size() == start) continue;  // no record key
    keys.push_back(kUnitSeparator);
    appendEnvKeyPart(keys, rows[i].EnvType);
    const std::string_view key = std::string_view(keys).substr(start);
    const std::size_t hash = std::hash<std::string_view>{}(key);
    std::size_t at = hash & mask;
    for (;; at = (at + 1) & mask) {
      if (table[at] == 0) {
        table[at] = static_cast<std::uint32_t>(slots.size() + 1);
        slots.push_back({start, key.size(), hash, i, headOf(key)});
        break;
      }
      Slot& s = slots[table[at] - 1];
      if (s.hash == hash && keyOfSlot(s) == key) {
        s.row = i;
        keys.resize(start);  // the key is stored once
        break;
      }
    }
  }
  // string_view compares as unsigned bytes, a prefix first.
  const auto byKey = [&](const Slot& a, const Slot& b) {
    if (a.head != b.head) return a.head < b.head;
    return keyOfSlot(a) < keyOfSlot(b);
  };
  // A file this writer wrote is in key order, and an add appends its row at the end: sort only
  // from the first row out of order, then merge the two runs.
  const auto unsorted = std::is_sorted_until(slots.begin(), slots.end(), byKey);
  if (unsorted != slots.end()) {
    std::sort(unsorted, slots.end(), byKey);
    std::inplace_merge(slots.begin(), unsorted, slots.end(), byKey);
  }
  std::vector<std::size_t> order;
  order.reserve(slots.size());
  for (const Slot& s : slots) order.push_back(s.row);
  return order;
}

}  // namespace

std::string cityKeyPart(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  appendNormalizedCity(out, text);
  return out;
}

std::string_view canonicalPrefix(std::string_view city) {
  // Labels hold far fewer hyphens than spaces, so look for the hyphen of " - ".
  for (std::size_t dash = city.find('-', 1); dash != std::string_view::npos;
       dash = city.find('-', dash + 1)) {
    if (city[dash - 1] == ' ' && dash + 1 < city.size() && city[dash + 1] == ' ')
      return city.substr(0, dash - 1);
  }
  return city;
}

std::string envKeyPart(std::string_view envType) {
  std::string out;
  appendEnvKeyPart(out, envType);
  return out;
}

std::string composeKey(std::string_view cityPrefix, std::string_view envType) {
  std::string key;
  key.reserve(cityPrefix.size() + 1 + envType.size());
  appendNormalizedCity(key, cityPrefix);
  key.push_back(kUnitSeparator);
  appendEnvKeyPart(key, envType);
  return key;
}

std::string recordKey(const domain::CentralRecord& row) { return keyOf(row.City, row.EnvType); }

std::vector<domain::CentralRecord> dedupTables(const std::vector<domain::CentralRecord>& rows) {
  std::vector<domain::CentralRecord> out;
  const std::vector<std::size_t> order = survivors(rows);
  out.reserve(order.size());
  for (std::size_t i : order) out.push_back(rows[i]);
  return out;
}

std::vector<domain::CentralRecord> dedupTables(std::vector<domain::CentralRecord>&& rows) {
  std::vector<DroppedRow> dropped;
  return dedupTables(std::move(rows), dropped);
}

std::vector<domain::CentralRecord> dedupTables(std::vector<domain::CentralRecord>&& rows,
                                               std::vector<DroppedRow>& dropped) {
  const std::vector<std::size_t> order = survivors(rows);
  // A file this writer wrote has every row, once, in key order: it is its own answer.
  if (order.size() == rows.size() && std::is_sorted(order.begin(), order.end()))
    return std::move(rows);
  if (order.size() < rows.size()) {
    // Rows go: each is named with the row of its key that stays. Rare, so keys are made again.
    std::vector<bool> stays(rows.size(), false);
    std::unordered_map<std::string, std::size_t> survivorOf;
    for (std::size_t i : order) {
      stays[i] = true;
      survivorOf.emplace(recordKey(rows[i]), i);
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (stays[i]) continue;
      const std::string key = recordKey(rows[i]);
      DroppedRow d{rows[i], std::nullopt};
      if (!key.empty()) d.keptCity = rows[survivorOf.at(key)].City;
      dropped.push_back(std::move(d));
    }
  }
  std::vector<domain::CentralRecord> out;
  out.reserve(order.size());
  for (std::size_t i : order) out.push_back(std::move(rows[i]));
  return out;
}

}  // namespace mirvale::xmlrepo
