#include "desktop/cli/city_suggestions.h"

#include <vector>

#include "desktop/cli/suggest.h"
#include "internal/cities/catalog.h"
#include "internal/domain/normalize.h"

namespace mirvale::cli {
namespace {

constexpr std::size_t kLimit = 5;

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

}  // namespace

std::string CitySuggestions(std::string_view uf, std::string_view city) {
  const std::string wanted = domain::NormalizeCity(city);
  const std::string ownUF = domain::NormalizeCity(uf);
  std::vector<std::string> own;
  std::vector<std::string> otherNames;
  std::vector<std::string> otherUFs;
  for (const std::string& each : cities::ListUFs().value_or(std::vector<std::string>{})) {
    for (const std::string& name : cities::ListCities(each).value_or(std::vector<std::string>{})) {
      if (each == ownUF) {
        own.push_back(name);
      } else {
        otherNames.push_back(name);
        otherUFs.push_back(each);
      }
    }
  }
  const std::vector<std::string> near = ClosestNames(wanted, own, kLimit);
  std::vector<std::string> elsewhere;
  for (std::size_t i : ClosestIndexes(wanted, otherNames, kLimit)) {
    elsewhere.push_back(otherNames[i] + "/" + otherUFs[i]);
  }
  if (near.empty() && elsewhere.empty()) return {};
  if (near.empty()) return "Cidades parecidas em outras UFs: " + joined(elsewhere);
  std::string out = "Cidades parecidas: " + joined(near);
  if (!elsewhere.empty()) out += "; em outras UFs: " + joined(elsewhere);
  return out;
}

}  // namespace mirvale::cli
