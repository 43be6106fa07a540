/*
 * Decodes a catalogue JSON text into UfEntry records, then builds a Catalog's three indexes from
 * them. decodeCatalog parses with nlohmann::json, checks each entry's shape through textMember and
 * namesMember, and moves the strings out of the parsed document; every fault becomes a
 * base::Error. Catalog::load normalises each code and name while filling ufs_ (order), citiesByUF_
 * (per-UF lists) and cityIndex_ (pair lookup), or keeps only the error. Every query tests err_
 * first, so a failed catalogue answers std::nullopt or an empty list.
 */
#include "internal/cities/catalog_index.h"

#include <functional>
#include <nlohmann/json.hpp>

#include "internal/domain/normalize.h"

namespace mirvale::cities {
namespace {

// Every decoding failure carries the "cities: decode catalogue: " prefix, whatever stage produced
// it.
base::Error decodeError(std::string_view detail) {
  std::string msg = "cities: decode catalogue: ";
  msg.append(detail);
  return base::Error::New(std::move(msg));
}

// A text member of an entry: absent or null reads as empty, as a missing key would.
std::expected<std::string, base::Error> textMember(nlohmann::json& entry, const char* key) {
  auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return std::string();
  // A present value of another type, such as the number in {"uf":1}, is an error rather than an
  // empty text.
  if (!it->is_string())
    return std::unexpected(decodeError(std::string("\"") + key + "\" is not a text"));
  // The string is moved out of the parsed document instead of copied; the entry is not read again
  // afterwards.
  return std::move(it->get_ref<std::string&>());
}

// Follows textMember's rules for a list: absent or null gives an empty list, and one non-text
// item, as in ["CAMPINAS",2], fails the whole entry.
std::expected<std::vector<std::string>, base::Error> namesMember(nlohmann::json& entry,
                                                                 const char* key) {
  std::vector<std::string> names;
  auto it = entry.find(key);
  if (it == entry.end() || it->is_null()) return names;
  if (!it->is_array())
    return std::unexpected(decodeError(std::string("\"") + key + "\" is not a list"));
  names.reserve(it->size());
  for (auto& name : *it) {
    if (!name.is_string()) {
      return std::unexpected(decodeError(std::string("\"") + key + "\" holds a non-text item"));
    }
    names.push_back(std::move(name.get_ref<std::string&>()));
  }
  return names;
}

}  // namespace

std::string Normalize(std::string_view name) { return domain::NormalizeCity(name); }

std::string normalizeUF(std::string_view uf) { return Normalize(uf); }

std::expected<std::vector<UfEntry>, base::Error> decodeCatalog(std::string_view text) {
  nlohmann::json doc;
  try {
    // parse throws on bad syntax, an unclosed list or text after the value; the exception's
    // message becomes the error detail.
    doc = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(decodeError(e.what()));
  }
  // "null" and a bare object both parse but fail here.
  if (!doc.is_array()) return std::unexpected(decodeError("the text is not a list of UF entries"));
  std::vector<UfEntry> entries;
  entries.reserve(doc.size());
  for (auto& item : doc) {
    if (!item.is_object()) return std::unexpected(decodeError("a UF entry is not an object"));
    auto uf = textMember(item, "uf");
    if (!uf) return std::unexpected(uf.error());
    auto names = namesMember(item, "cities");
    if (!names) return std::unexpected(names.error());
    // Codes and names are kept as written; normalisation happens only in Catalog::load.
    entries.push_back(UfEntry{std::move(*uf), std::move(*names)});
  }
  return entries;
}

std::size_t Catalog::PairHash::operator()(const std::pair<std::string, std::string>& key) const {
  std::hash<std::string_view> h;
  // The code's hash is scaled by 31 and XORed with the name's; the map still compares full pairs
  // to decide a match.
  return h(key.first) * 31u ^ h(key.second);
}

Catalog Catalog::load(std::string_view text) {
  Catalog c;
  auto entries = decodeCatalog(text);
  // The returned catalogue has empty indexes and only err_ set; each query below checks err_
  // before reading them.
  if (!entries) {
    c.err_ = entries.error();
    return c;
  }
  c.ufs_.reserve(entries->size());
  c.citiesByUF_.reserve(entries->size());
  c.cityIndex_.reserve(kCityIndexReserve);
  for (UfEntry& entry : *entries) {
    // The repeat check below uses the normalised code, so "sp" after "SP" counts as a repeat.
    std::string uf = normalizeUF(entry.UF);
    // A repeated UF code keeps its first entry; the later one contributes nothing.
    if (c.citiesByUF_.contains(uf)) continue;
    std::vector<std::string> names;
    names.reserve(entry.Cities.size());
    for (const std::string& raw : entry.Cities) {
      std::string name = Normalize(raw);
      // The entry repeats the normalised key, so CanonicalName answers with the stored form
      // whatever case or accents the caller used.
      c.cityIndex_.insert_or_assign(std::pair{uf, name}, CityIndexEntry{uf, name});
      names.push_back(std::move(name));
    }
    // citiesByUF_ and ufs_ are filled in the same step, so every code in ufs_ has a list here.
    c.citiesByUF_.emplace(uf, std::move(names));
    c.ufs_.push_back(std::move(uf));
  }
  return c;
}

std::optional<std::vector<std::string>> Catalog::ListUFs() const {
  if (err_) return std::nullopt;
  return ufs_;
}

std::optional<std::vector<std::string>> Catalog::ListCities(std::string_view uf) const {
  if (err_) return std::nullopt;
  // The query goes through the same normalisation as load, so "sp" finds the SP list.
  auto it = citiesByUF_.find(normalizeUF(uf));
  if (it == citiesByUF_.end()) return std::nullopt;
  return it->second;
}

const CityIndexEntry* Catalog::lookup(std::string_view uf, std::string_view city) const {
  std::string code = normalizeUF(uf);
  // An empty code or name returns at once, before any index lookup.
  if (code.empty()) return nullptr;
  std::string name = Normalize(city);
  if (name.empty()) return nullptr;
  auto it = cityIndex_.find(std::pair{std::move(code), std::move(name)});
  return it == cityIndex_.end() ? nullptr : &it->second;
}

std::optional<std::string> Catalog::CanonicalName(std::string_view uf,
                                                  std::string_view city) const {
  if (err_) return std::nullopt;
  const CityIndexEntry* entry = lookup(uf, city);
  if (entry == nullptr) return std::nullopt;
  return entry->Name;
}

std::vector<std::string> Catalog::fetchAllCities() const {
  std::vector<std::string> all;
  all.reserve(kAllCitiesReserve);
  // A failed catalogue returns this empty vector, since this return type has no "no list" case.
  if (err_) return all;
  for (const std::string& uf : ufs_) {
    // at() finds every code, by the fill order in load.
    const std::vector<std::string>& names = citiesByUF_.at(uf);
    all.insert(all.end(), names.begin(), names.end());
  }
  return all;
}

}  // namespace mirvale::cities
