/*
 * Runs the city search the slow way: Query folds the query and every candidate, keeps the
 * candidates in which matches finds the query's code points in order, ranks them by levenshtein
 * over the unfolded code points, and returns at most kMaxResults, with ties in candidate order.
 * Nothing is kept between calls.
 */
#include "internal/search/filter_for_test.h"

#include <algorithm>

#include "internal/cities/catalog.h"
#include "internal/domain/text.h"
#include "internal/search/fold.h"

namespace mirvale::search {
namespace {

struct Match {
  std::string_view query;
  std::string_view candidate;
  int distance;
  std::size_t position;
};

}  // namespace

Filter New(const std::vector<std::string>& names) { return Filter{names}; }

bool matches(std::string_view q, std::string_view c) {
  // A candidate with fewer bytes than the query cannot hold all of its characters.
  if (c.size() < q.size()) return false;
  if (c == q) return true;
  std::size_t from = 0;
  std::string encoded;
  for (char32_t r : toRunes(q)) {
    encoded.clear();
    domain::appendRune(encoded, r);
    // Each code point is searched as its UTF-8 bytes, starting after the previous match, so order
    // counts: "ab" is not found in "ba".
    const std::size_t at = c.find(encoded, from);
    if (at == std::string_view::npos) return false;
    from = at + encoded.size();
  }
  return true;
}

int levenshtein(std::u32string_view a, std::u32string_view b) {
  std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) prev[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const int substitute = prev[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, substitute});
    }
    std::swap(prev, cur);
  }
  return prev[b.size()];
}

std::vector<std::string> Query(const Filter& filter, std::string_view query) {
  if (filter.candidates.empty()) return {};
  // An empty query returns every candidate, unranked.
  if (query.empty()) return filter.candidates;
  const std::string folded = searchFold(query);
  const std::u32string queryRunes = toRunes(query);
  std::vector<Match> found;
  for (std::size_t i = 0; i < filter.candidates.size(); ++i) {
    const std::string& candidate = filter.candidates[i];
    if (!matches(folded, searchFold(candidate))) continue;
    // Distance is measured on the original spellings, so case and accents still count in the
    // ranking.
    found.push_back(Match{query, candidate, levenshtein(queryRunes, toRunes(candidate)), i});
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Match& a, const Match& b) { return a.distance < b.distance; });
  std::vector<std::string> out;
  for (std::size_t i = 0; i < found.size() && i < kMaxResults; ++i) {
    out.emplace_back(found[i].candidate);
  }
  return out;
}

std::vector<std::string> searchCitiesPerCall(std::string_view query) {
  // Unlike Query, an empty query returns nothing here.
  if (query.empty()) return {};
  return Query(New(cities::fetchAllCities()), query);
}

}  // namespace mirvale::search
