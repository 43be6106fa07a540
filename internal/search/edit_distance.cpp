/*
 * Computes Levenshtein distances from one pattern to many texts: reset builds a bit mask per
 * pattern code point, and to uses those masks in a bit-parallel column update, or a two-row table
 * past 64 code points. Only a view of the pattern is kept, so it must outlive later calls to to.
 */
#include "internal/search/edit_distance.h"

#include <algorithm>

namespace mirvale::search {

void EditDistance::reset(std::u32string_view pattern) {
  pattern_ = pattern;
  ascii_.fill(0);
  other_.clear();
  // Masks longer than one word cannot be built; the table needs only pattern_.
  if (pattern.size() > 64) return;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    const char32_t c = pattern[i];
    if (c < 128) {
      // Bit i is set where pattern[i] equals c: for "aba", ascii_['a'] becomes 0b101.
      ascii_[c] |= bit;
      continue;
    }
    auto it =
        std::find_if(other_.begin(), other_.end(), [c](const auto& e) { return e.first == c; });
    if (it == other_.end()) {
      other_.emplace_back(c, bit);
    } else {
      it->second |= bit;
    }
  }
}

std::uint64_t EditDistance::matchMask(char32_t c) const {
  if (c < 128) return ascii_[c];
  for (const auto& [r, mask] : other_) {
    if (r == c) return mask;
  }
  return 0;
}

int EditDistance::to(std::u32string_view text) {
  // Every text character is then an insertion.
  if (pattern_.empty()) return static_cast<int>(text.size());
  if (pattern_.size() <= 64) return bitParallel(text);
  return table(text);
}

// Pv/Mv: vertical deltas +1/-1 of the current column; score: the bottom cell.
int EditDistance::bitParallel(std::u32string_view text) const {
  const std::size_t m = pattern_.size();
  const std::uint64_t last = std::uint64_t{1} << (m - 1);
  std::uint64_t pv = ~std::uint64_t{0};
  std::uint64_t mv = 0;
  // The score begins at the pattern length, column zero's bottom cell, and follows the bottom
  // horizontal delta; for pattern "a" and text "a", mh has bit last set and the score drops to 0.
  int score = static_cast<int>(m);
  for (char32_t c : text) {
    const std::uint64_t eq = matchMask(c);
    const std::uint64_t xv = eq | mv;
    const std::uint64_t xh = (((eq & pv) + pv) ^ pv) | eq;
    std::uint64_t ph = mv | ~(xh | pv);
    std::uint64_t mh = pv & xh;
    if (ph & last) {
      ++score;
    } else if (mh & last) {
      --score;
    }
    // The top row of the table counts the text's characters: its horizontal delta is +1.
    ph = (ph << 1) | 1;
    mh <<= 1;
    pv = mh | ~(xv | ph);
    mv = ph & xv;
  }
  return score;
}

int EditDistance::table(std::u32string_view text) {
  const std::u32string_view a = pattern_;
  prev_.resize(text.size() + 1);
  cur_.resize(text.size() + 1);
  for (std::size_t j = 0; j <= text.size(); ++j) prev_[j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur_[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= text.size(); ++j) {
      const int substitute = prev_[j - 1] + (a[i - 1] == text[j - 1] ? 0 : 1);
      cur_[j] = std::min({prev_[j] + 1, cur_[j - 1] + 1, substitute});
    }
    // The rows are members, reused across calls; after the swap prev_ holds the latest row.
    std::swap(prev_, cur_);
  }
  return prev_[text.size()];
}

}  // namespace mirvale::search
