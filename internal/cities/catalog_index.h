// The decoded municipality catalogue and its three indexes.
//
// Catalog::load turns a catalogue JSON text into the UF list, the per-UF index and the city
// index, or remembers why it could not. A Catalog never changes after load, so const calls are
// safe from any number of threads. The public functions of catalog.h use one Catalog loaded
// from the compiled-in text; tests load others from texts of their own.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/base/error.h"

namespace mirvale::cities {

// One element of the catalogue text: {"uf": "...", "cities": [...]}.
struct UfEntry {
  std::string UF;
  std::vector<std::string> Cities;
};

// What the city index holds for a known (UF, name) pair.
struct CityIndexEntry {
  std::string UF;
  std::string Name;
};

// Room reserved in the city index and in fetchAllCities' answer.
inline constexpr std::size_t kCityIndexReserve = 5570;
inline constexpr std::size_t kAllCitiesReserve = 6000;

// NormalizeCity applied to a UF code / a city name.
std::string normalizeUF(std::string_view uf);
std::string Normalize(std::string_view name);

// Decodes a catalogue text into UfEntry records, in text order.
std::expected<std::vector<UfEntry>, base::Error> decodeCatalog(std::string_view text);

class Catalog {
 public:
  // Decodes `text` and builds the indexes; on a decoding failure the catalogue holds only the
  // error and answers as an empty, failed catalogue.
  static Catalog load(std::string_view text);

  // The decoding error, empty when the catalogue loaded.
  const base::Error& err() const { return err_; }

  // See catalog.h for the meaning of each answer.
  std::optional<std::vector<std::string>> ListUFs() const;
  std::optional<std::vector<std::string>> ListCities(std::string_view uf) const;
  std::optional<std::string> CanonicalName(std::string_view uf, std::string_view city) const;
  std::vector<std::string> fetchAllCities() const;

  // The city index entry of the pair after normalising both, or nullptr when unknown.
  const CityIndexEntry* lookup(std::string_view uf, std::string_view city) const;

 private:
  struct PairHash {
    std::size_t operator()(const std::pair<std::string, std::string>& key) const;
  };

  base::Error err_;
  std::vector<std::string> ufs_;
  std::unordered_map<std::string, std::vector<std::string>> citiesByUF_;
  std::unordered_map<std::pair<std::string, std::string>, CityIndexEntry, PairHash> cityIndex_;
};

}  // namespace mirvale::cities
