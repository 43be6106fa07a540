/*
 * Ranks candidate names by how few edits separate them from a typed name, for "did you mean"
 * hints. Both sides are turned into code points by CodePoints, so a multi-byte letter counts as
 * one edit. SuggestionBudget sets the edit limit from the typed length alone. A cheap length check
 * drops hopeless candidates before SwapTolerantDistance scores the rest. ClosestIndexes sorts the
 * survivors, and ClosestNames maps those indexes back to strings; no state is kept between calls.
 */
#include "desktop/cli/suggest.h"

#include <algorithm>
#include <numeric>

#include "internal/base/utf8.h"

namespace mirvale::cli {

std::size_t SwapTolerantDistance(std::u32string_view a, std::u32string_view b) {
  // Three rows of the edit table: the swap looks two rows back.
  std::vector<std::size_t> before(b.size() + 1), prev(b.size() + 1), cur(b.size() + 1);
  // Row 0 reads 0..b.size(): building j code points of b from an empty prefix of a takes j
  // inserts.
  std::iota(prev.begin(), prev.end(), std::size_t{0});
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Column 0 is i deletes, which empty a's first i code points.
    cur[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      // The three choices are delete, insert, and keep or replace, where a match costs 0.
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
      // When the last two code points are crossed, the cell two rows and two columns back plus one
      // swap can win, so "list"/"lsit" scores 1, not 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        cur[j] = std::min(cur[j], before[j - 2] + 1);
      }
    }
    // After both swaps, `before` holds row i-1 and `prev` holds row i, so the next pass sees rows
    // i-1 and i. `cur` reuses the oldest storage and is overwritten.
    std::swap(before, prev);
    std::swap(prev, cur);
  }
  // With an empty `a` the loop never runs and this returns b.size(): "" against "abc" gives 3.
  return prev[b.size()];
}

std::u32string CodePoints(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const base::DecodedRune r = base::decodeRune(text, i);
    out.push_back(r.cp);
    i += r.len;
  }
  return out;
}

// Lengths 0–4 allow 1 edit, 5–8 allow 2 and 9 or more allow 3. "lsit" (4) allows 1 and "remove-al"
// (9) allows 3.
std::size_t SuggestionBudget(std::size_t length) { return length <= 4 ? 1 : length <= 8 ? 2 : 3; }

std::vector<std::size_t> ClosestIndexes(std::string_view typed,
                                        const std::vector<std::string>& candidates,
                                        std::size_t limit) {
  const std::u32string want = CodePoints(typed);
  const std::size_t budget = SuggestionBudget(want.size());
  struct Scored {
    std::size_t distance;
    std::size_t index;
  };
  std::vector<Scored> near;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const std::u32string name = CodePoints(candidates[i]);
    // The distance is at least the difference of the lengths.
    const std::size_t gap =
        name.size() > want.size() ? name.size() - want.size() : want.size() - name.size();
    // Typed "ad" (budget 1) skips "remove-all" at once, because the gap is 8.
    if (gap > budget) continue;
    const std::size_t d = SwapTolerantDistance(want, name);
    if (d <= budget) near.push_back({d, i});
  }
  // Stable, so equal distances keep the candidates' given order.
  std::stable_sort(near.begin(), near.end(),
                   [](const Scored& x, const Scored& y) { return x.distance < y.distance; });
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k < near.size() && k < limit; ++k) out.push_back(near[k].index);
  return out;
}

std::vector<std::string> ClosestNames(std::string_view typed,
                                      const std::vector<std::string>& candidates,
                                      std::size_t limit) {
  std::vector<std::string> out;
  for (std::size_t i : ClosestIndexes(typed, candidates, limit)) out.push_back(candidates[i]);
  return out;
}

}  // namespace mirvale::cli
