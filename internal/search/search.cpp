// SearchCities over a search-ready copy of the catalogue's names, built once on the first
// non-empty query. The catalogue never changes, so the copy answers as a fresh filter would.
#include "internal/search/search.h"

#include "internal/base/no_destructor.h"
#include "internal/cities/catalog.h"
#include "internal/search/search_index.h"

namespace mirvale::search {
namespace {

const SearchIndex& catalogIndex() {
  static const base::NoDestructor<SearchIndex> index(cities::fetchAllCities());
  return *index;
}

}  // namespace

std::vector<std::string> SearchCities(std::string_view query) {
  if (query.empty()) return {};
  return catalogIndex().Query(query);
}

}  // namespace mirvale::search
