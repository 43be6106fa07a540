#include "internal/search/ranked.h"

#include <algorithm>
#include <array>
#include <bit>

#include "internal/base/no_destructor.h"
#include "internal/cities/catalog.h"
#include "internal/search/filter.h"
#include "internal/search/fold.h"

namespace mirvale::search {
namespace {

// The ranks, best first (see ranked.h).
enum Rank : std::uint64_t {
  kWhole,
  kStartWholeWord,
  kStart,
  kWordWholeWord,
  kWord,
  kEveryWord,
  kNear,
  kInside,
  kScattered,
};

bool isBlank(char32_t r) { return r == ' ' || r == '\t' || r == '\n' || r == '\r' || r == '-'; }

// A word of a name ends before one of these (or at its end); the next one starts after.
bool isSeparator(char32_t r) { return r == ' ' || r == '\'' || r == '(' || r == ')'; }

std::uint64_t charBit(char32_t r) {
  int bit;
  if (r >= 'a' && r <= 'z')
    bit = static_cast<int>(r - 'a');
  else if (r >= '0' && r <= '9')
    bit = 26 + static_cast<int>(r - '0');
  else if (r == ' ')
    bit = 36;
  else
    bit = 37 + static_cast<int>(r % 27);
  return std::uint64_t{1} << bit;
}

std::uint64_t maskOf(std::u32string_view s) {
  std::uint64_t mask = 0;
  for (char32_t r : s) mask |= charBit(r);
  return mask;
}

bool endsWord(std::u32string_view c, std::size_t at) {
  return at == c.size() || isSeparator(c[at]);
}

bool isSubsequence(std::u32string_view q, std::u32string_view c) {
  std::size_t from = 0;
  for (char32_t r : q) {
    while (from < c.size() && c[from] != r) ++from;
    if (from == c.size()) return false;
    ++from;
  }
  return true;
}

// Every word of `q` starts a word of `c`, in order (words of `c` may be skipped).
bool everyWordStarts(std::u32string_view q, std::u32string_view c, const std::uint8_t* starts,
                     std::size_t startCount) {
  std::size_t at = 0;  // the next word start of c to try
  std::size_t i = 0;
  while (i < q.size()) {
    std::size_t end = q.find(U' ', i);
    if (end == std::u32string_view::npos) end = q.size();
    const std::u32string_view word = q.substr(i, end - i);
    while (at < startCount && c.substr(starts[at]).substr(0, word.size()) != word) ++at;
    if (at == startCount) return false;
    ++at;
    i = end + 1;
  }
  return true;
}

// Edits a query of this length may be from a word start: a mistyped letter, two in long texts;
// none below three characters, where one edit would reach almost anything.
int nearBudget(std::size_t length) { return length < 3 ? 0 : length < 8 ? 1 : 2; }

// With `budget` edits, one of q's first budget + 1 characters is kept, within 2 * budget places
// of where it was: cheap to check before the edit table.
bool mayBeNear(std::u32string_view q, std::u32string_view t, int budget) {
  const auto b = static_cast<std::size_t>(budget);
  for (std::size_t i = 0; i <= b && i < q.size(); ++i) {
    for (std::size_t j = 0; j <= 2 * b && j < t.size(); ++j) {
      if (q[i] == t[j]) return true;
    }
  }
  return false;
}

// How many of q's letters differ from the first q.size() letters of t, or `budget + 1` when more
// than `budget` (or t is shorter).
int replacedLetters(std::u32string_view q, std::u32string_view t, int budget) {
  if (t.size() < q.size()) return budget + 1;
  int differ = 0;
  for (std::size_t i = 0; i < q.size(); ++i) {
    if (q[i] != t[i] && ++differ > budget) return budget + 1;
  }
  return differ;
}

std::uint64_t key(std::uint64_t rank, std::uint64_t secondary, std::size_t position) {
  return rank << 56 | std::min<std::uint64_t>(secondary, 0xFFFFFF) << 32 |
         static_cast<std::uint32_t>(position);
}

}  // namespace

std::u32string rankFold(std::string_view text) {
  std::string folded;
  searchFoldInto(text, folded);
  std::u32string runes;
  appendRunes(folded, runes);
  std::u32string out;
  out.reserve(runes.size());
  for (char32_t r : runes) {
    if (isBlank(r)) {
      if (!out.empty() && out.back() != U' ') out.push_back(U' ');
    } else {
      out.push_back(r);
    }
  }
  if (!out.empty() && out.back() == U' ') out.pop_back();
  return out;
}

int prefixDistance(std::u32string_view q, std::u32string_view t, int budget) {
  constexpr std::size_t kMax = 64;
  const std::size_t m = q.size();
  if (m > kMax) return budget + 1;
  // One column of the edit table per character of t: col[i] = edits from q[0..i) to t[0..j).
  std::array<int, kMax + 1> col;
  for (std::size_t i = 0; i <= m; ++i) col[i] = static_cast<int>(i);
  int best = col[m];
  const std::size_t n = std::min(t.size(), m + static_cast<std::size_t>(budget));
  for (std::size_t j = 1; j <= n; ++j) {
    int diagonal = col[0];
    col[0] = static_cast<int>(j);
    int least = col[0];
    for (std::size_t i = 1; i <= m; ++i) {
      const int above = col[i];
      col[i] = std::min({diagonal + (q[i - 1] == t[j - 1] ? 0 : 1), above + 1, col[i - 1] + 1});
      diagonal = above;
      least = std::min(least, col[i]);
    }
    best = std::min(best, col[m]);
    if (least > budget) break;  // no later column gets back under the budget
  }
  return std::min(best, budget + 1);
}

RankedIndex::RankedIndex(std::vector<CityMatch> entries) : entries_(std::move(entries)) {
  names_.reserve(entries_.size());
  for (const CityMatch& e : entries_) {
    const std::u32string f = rankFold(e.city);
    Name n{};
    n.begin = static_cast<std::uint32_t>(folded_.size());
    n.size = static_cast<std::uint32_t>(f.size());
    n.startsBegin = static_cast<std::uint32_t>(starts_.size());
    for (std::size_t i = 0; i < f.size() && i <= 0xFF; ++i) {
      if (!isSeparator(f[i]) && (i == 0 || isSeparator(f[i - 1]))) {
        starts_.push_back(static_cast<std::uint8_t>(i));
      }
    }
    n.startsSize = static_cast<std::uint32_t>(starts_.size() - n.startsBegin);
    n.chars = maskOf(f);
    folded_ += f;
    names_.push_back(n);
  }
}

std::vector<CityMatch> RankedIndex::Find(std::string_view query, std::size_t limit) const {
  const std::u32string q = rankFold(query);
  if (q.empty() || limit == 0) return {};
  const std::uint64_t qChars = maskOf(q);
  const int budget = nearBudget(q.size());
  const bool severalWords = q.find(U' ') != std::u32string::npos;
  const std::u32string_view all = folded_;

  // A max-heap of the best `limit` keys so far.
  std::vector<std::uint64_t> found;
  found.reserve(limit + 1);
  for (std::size_t p = 0; p < names_.size(); ++p) {
    const Name& n = names_[p];
    const std::u32string_view c = all.substr(n.begin, n.size);
    const std::uint8_t* starts = starts_.data() + n.startsBegin;
    const bool hasAll = (n.chars & qChars) == qChars;
    // Only a near match can lack one of the query's characters.
    if (!hasAll && (budget == 0 || std::popcount(qChars & ~n.chars) > budget)) continue;

    std::uint64_t k = ~std::uint64_t{0};
    const std::uint64_t length = c.size();
    if (hasAll && c.size() >= q.size()) {
      if (c == q) {
        k = key(kWhole, 0, p);
      } else if (c.starts_with(q)) {
        k = key(endsWord(c, q.size()) ? kStartWholeWord : kStart, length, p);
      } else {
        for (std::size_t s = 1; s < n.startsSize; ++s) {
          if (c.substr(starts[s]).starts_with(q)) {
            const auto rank = endsWord(c, starts[s] + q.size()) ? kWordWholeWord : kWord;
            k = std::min(k, key(rank, length, p));
          }
        }
        if (k == ~std::uint64_t{0} && severalWords && everyWordStarts(q, c, starts, n.startsSize)) {
          k = key(kEveryWord, length, p);
        }
      }
    }
    // Once the answer is full, a weaker rank than the worst kept cannot enter: skip its work.
    const bool full = found.size() == limit;
    if (k == ~std::uint64_t{0} && full &&
        found.front() < key(kNear, std::uint64_t{4} << 16 | length, p)) {
      continue;
    }
    if (k == ~std::uint64_t{0} && budget > 0) {
      // Fewer edits first; at equal edits, a replaced letter (a wrong key, the commoner slip)
      // before one left out or added, and the name's own start before a later word's, as
      // for exact matches.
      const int worst = 4 * budget + 3;
      int best = worst + 1;
      for (std::size_t s = 0; s < n.startsSize && best > 4; ++s) {
        const std::u32string_view from = c.substr(starts[s]);
        if (!mayBeNear(q, from, budget)) continue;
        const int later = s == 0 ? 0 : 1;
        const int replaced = replacedLetters(q, from, budget);
        if (replaced <= budget) {
          best = std::min(best, 4 * replaced + later);
        } else {
          best = std::min(best, 4 * prefixDistance(q, from, budget) + 2 + later);
        }
      }
      if (best <= worst) k = key(kNear, static_cast<std::uint64_t>(best) << 16 | length, p);
    }
    if (k == ~std::uint64_t{0} && hasAll) {
      if (c.find(q) != std::u32string_view::npos)
        k = key(kInside, length, p);
      else if (isSubsequence(q, c))
        k = key(kScattered, length, p);
    }
    if (k == ~std::uint64_t{0}) continue;
    if (found.size() < limit) {
      found.push_back(k);
      std::push_heap(found.begin(), found.end());
    } else if (k < found.front()) {
      std::pop_heap(found.begin(), found.end());
      found.back() = k;
      std::push_heap(found.begin(), found.end());
    }
  }
  std::sort_heap(found.begin(), found.end());
  std::vector<CityMatch> out;
  out.reserve(found.size());
  for (std::uint64_t k : found) out.push_back(entries_[k & 0xFFFFFFFFu]);
  return out;
}

namespace {

const RankedIndex& catalogRanked() {
  static const base::NoDestructor<RankedIndex> index([] {
    std::vector<CityMatch> entries;
    for (const std::string& uf : cities::ListUFs().value_or(std::vector<std::string>{})) {
      for (std::string& city : cities::ListCities(uf).value_or(std::vector<std::string>{})) {
        entries.push_back({std::move(city), uf});
      }
    }
    return entries;
  }());
  return *index;
}

}  // namespace

std::vector<CityMatch> FindCities(std::string_view query) {
  if (query.empty()) return {};
  return catalogRanked().Find(query, kMaxResults);
}

}  // namespace mirvale::search
