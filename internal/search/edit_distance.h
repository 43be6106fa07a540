// Levenshtein distance from one fixed text (the query) to many others, bit-parallel.
//
// Myers' algorithm (in Hyyrö's form for the whole-text distance) keeps one column of the edit
// table as bit vectors, so each character of the other text costs a handful of word operations.
// Patterns longer than 64 code points fall back to the two-row table with reused rows.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace mirvale::search {

class EditDistance {
 public:
  // Prepares for distances from `pattern` (code points); reuses this object's buffers.
  void reset(std::u32string_view pattern);

  // The Levenshtein distance between the pattern and `text`, over code points.
  int to(std::u32string_view text);

 private:
  std::uint64_t matchMask(char32_t c) const;
  int bitParallel(std::u32string_view text) const;
  int table(std::u32string_view text);

  std::u32string_view pattern_;
  // Positions of each character in the pattern: ASCII by table, the rest by a short list.
  std::array<std::uint64_t, 128> ascii_{};
  std::vector<std::pair<char32_t, std::uint64_t>> other_;
  std::vector<int> prev_, cur_;
};

}  // namespace mirvale::search
