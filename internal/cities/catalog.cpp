// The public catalogue functions, over one Catalog decoded from the compiled-in text on first
// use. Concurrent first callers wait for the one load; afterwards the catalogue is only read, so
// no lock is needed.
#include "internal/cities/catalog.h"

#include "internal/base/no_destructor.h"
#include "internal/cities/catalog_index.h"
#include "internal/cities/catalog_text.h"

namespace mirvale::cities {
namespace {

const Catalog& builtinCatalog() {
  static const base::NoDestructor<Catalog> catalog(Catalog::load(compiledCatalogText()));
  return *catalog;
}

}  // namespace

std::optional<std::vector<std::string>> ListUFs() { return builtinCatalog().ListUFs(); }

std::optional<std::vector<std::string>> ListCities(std::string_view uf) {
  return builtinCatalog().ListCities(uf);
}

std::optional<std::string> CanonicalName(std::string_view uf, std::string_view city) {
  return builtinCatalog().CanonicalName(uf, city);
}

std::vector<std::string> fetchAllCities() { return builtinCatalog().fetchAllCities(); }

}  // namespace mirvale::cities
