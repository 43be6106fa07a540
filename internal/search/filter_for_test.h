// The city search as a plain, per-call algorithm over a list of candidate names.
//
// Query folds every candidate on every call and ranks the matches by their edit distance to the
// query. SearchCities answers the same as Query over all catalogue names but works from a
// search-ready copy built once (search_index.h); this form is the reference it is checked and
// measured against, built into the tests and benches only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "internal/search/search.h"

namespace mirvale::search {

// A list of candidate names, in the order given. Holds its own copy.
struct Filter {
  std::vector<std::string> candidates;
};

// A Filter over a copy of `names`.
Filter New(const std::vector<std::string>& names);

// The candidates (as stored) that match `query`, closest first, at most kMaxResults of them; a
// copy of all candidates for an empty query; empty for an empty filter.
std::vector<std::string> Query(const Filter& filter, std::string_view query);

// Whether every character of the folded query `q` occurs in the folded candidate `c`, in order.
bool matches(std::string_view q, std::string_view c);

// Levenshtein distance over code points, comparing them exactly.
int levenshtein(std::u32string_view a, std::u32string_view b);

// SearchCities done the plain way: a fresh Filter over all catalogue names on every call.
std::vector<std::string> searchCitiesPerCall(std::string_view query);

}  // namespace mirvale::search
