// "Did you mean": the names closest to a misspelt one, for commands, options and cities.
//
// Closeness is the optimal-string-alignment distance (Levenshtein with the swap of two
// neighbouring characters as one edit), counted in code points, so "Sao Pualo" is one edit
// from "SAO PAULO" once both are folded the same way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mirvale::cli {

// Edits (insert, delete, replace, swap of neighbours) from `a` to `b`, over code points.
std::size_t SwapTolerantDistance(std::u32string_view a, std::u32string_view b);

// The code points of `text`; an invalid byte becomes U+FFFD.
std::u32string CodePoints(std::string_view text);

// The most edits a name of `length` code points may be from a candidate to suggest it: one for
// short names, more for long ones, so that a two-letter typo does not suggest every name.
std::size_t SuggestionBudget(std::size_t length);

// The positions of the candidates within the budget of `typed`, closest first (ties in the
// given order), at most `limit`. Compared as given: the caller folds case and accents first
// when they should not count.
std::vector<std::size_t> ClosestIndexes(std::string_view typed,
                                        const std::vector<std::string>& candidates,
                                        std::size_t limit);
// The same candidates themselves.
std::vector<std::string> ClosestNames(std::string_view typed,
                                      const std::vector<std::string>& candidates,
                                      std::size_t limit);

}  // namespace mirvale::cli
