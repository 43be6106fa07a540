// Fuzzy search over all catalogue names. Any thread may search, several at once: a search only
// reads the built-in catalogue.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mirvale::search {

// The most names one query answers.
inline constexpr std::size_t kMaxResults = 50;

// At most 50 catalogue names matching `query`, closest first; empty for an empty query.
std::vector<std::string> SearchCities(std::string_view query);

}  // namespace mirvale::search
