#include "internal/search/ranked.h"

#include <algorithm>
#include <array>

#include "internal/base/no_destructor.h"
#include "internal/cities/catalog.h"
#include "internal/search/fold.h"
#include "internal/search/search.h"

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

// Whether `missing` has more than `budget` (1 or 2) bits set.
bool lacksMore(std::uint64_t missing, int budget) {
  missing &= missing - 1;
  if (budget > 1) missing &= missing - 1;
  return missing != 0;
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

namespace {

// Whether q[from..) is exactly t[at..at + q.size() - from).
bool restMatches(std::u32string_view q, std::size_t from, std::u32string_view t, std::size_t at) {
  if (from >= q.size()) return true;
  if (at + (q.size() - from) > t.size()) return false;
  // A few characters at most: a plain loop beats a call to compare them.
  for (; from < q.size(); ++from, ++at) {
    if (q[from] != t[at]) return false;
  }
  return true;
}

// prefixDistance with a budget of one edit, in one pass: a single edit can always be put at the
// first difference.
// 0 when q starts t, 1 for one replaced letter, 2 for one letter left out, added or swapped
// with its neighbour, 3 beyond.
int oneEditKind(std::u32string_view q, std::u32string_view t) {
  std::size_t l = 0;
  while (l < q.size() && l < t.size() && q[l] == t[l]) ++l;
  if (l == q.size()) return 0;
  if (restMatches(q, l + 1, t, l + 1)) return 1;
  const bool one = restMatches(q, l + 1, t, l) ||  // one too many in q
                   restMatches(q, l, t, l + 1) ||  // one left out of q
                   (l + 1 < q.size() && l + 1 < t.size() && q[l] == t[l + 1] && q[l + 1] == t[l] &&
                    restMatches(q, l + 2, t, l + 2));  // neighbours swapped
  return one ? 2 : 3;
}

int prefixDistanceOne(std::u32string_view q, std::u32string_view t) {
  const int kind = oneEditKind(q, t);
  return kind == 0 ? 0 : kind < 3 ? 1 : 2;
}

}  // namespace

int prefixDistance(std::u32string_view q, std::u32string_view t, int budget) {
  if (budget == 1) return prefixDistanceOne(q, t);
  constexpr std::size_t kMax = 64;
  const std::size_t m = q.size();
  if (m > kMax || budget < 0) return budget + 1;
  // The edit table one column per character of t: col[i] = edits from q[0..i) to t[0..j), a
  // swap of neighbours counting as one. A cell more than `budget` off the diagonal holds at
  // least that many edits, so only the band around it is computed; every other cell stays at
  // `over`.
  const int over = budget + 1;
  const auto b = static_cast<std::size_t>(budget);
  std::array<int, kMax + 2> a, bcol, ccol;
  int* before = a.data();   // column j - 2
  int* prev = bcol.data();  // column j - 1
  int* col = ccol.data();   // column j
  for (std::size_t i = 0; i <= m + 1; ++i) {
    before[i] = over;
    prev[i] = i <= b ? static_cast<int>(i) : over;
    col[i] = over;
  }
  int best = prev[m];
  const std::size_t n = std::min(t.size(), m + b);
  for (std::size_t j = 1; j <= n; ++j) {
    const std::size_t lo = j > b ? j - b : 1;
    const std::size_t hi = std::min(m, j + b);
    col[0] = j <= b ? static_cast<int>(j) : over;
    if (lo > 1) col[lo - 1] = over;
    int least = col[0];
    for (std::size_t i = lo; i <= hi; ++i) {
      int v = std::min({prev[i - 1] + (q[i - 1] == t[j - 1] ? 0 : 1), prev[i] + 1, col[i - 1] + 1});
      if (i > 1 && j > 1 && q[i - 1] == t[j - 2] && q[i - 2] == t[j - 1]) {
        v = std::min(v, before[i - 2] + 1);
      }
      col[i] = std::min(v, over);
      least = std::min(least, col[i]);
    }
    col[hi + 1] = over;
    if (lo <= m && m <= hi) best = std::min(best, col[m]);
    if (least > budget) break;  // no later column gets back under the budget
    int* const reused = before;
    before = prev;
    prev = col;
    col = reused;
  }
  return std::min(best, over);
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
        n.initials |= charBit(f[i]);
        for (std::size_t j = i; j < f.size() && j < i + 5; ++j) {
          if (j < i + 3) n.heads[0] |= charBit(f[j]);
          n.heads[1] |= charBit(f[j]);
        }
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
  const std::uint64_t qInitial = charBit(q[0]);
  const int budget = nearBudget(q.size());
  const bool severalWords = q.find(U' ') != std::u32string::npos;
  const std::u32string_view all = folded_;

  // A max-heap of the best `limit` keys so far, and each name's key once it has one.
  std::vector<std::uint64_t> found;
  found.reserve(limit + 1);
  const auto offer = [&](std::uint64_t k) {
    if (found.size() < limit) {
      found.push_back(k);
      std::push_heap(found.begin(), found.end());
    } else if (k < found.front()) {
      std::pop_heap(found.begin(), found.end());
      found.back() = k;
      std::push_heap(found.begin(), found.end());
    }
  };
  // Whether a key can still enter the answer.
  const auto mayEnter = [&](std::uint64_t k) { return found.size() < limit || k < found.front(); };
  constexpr std::uint64_t kNone = ~std::uint64_t{0};

  // The ranks in three passes, best first, so that the weaker ranks' costlier work is done only
  // for names that could still enter the answer. `matched` marks the names a pass has ranked.
  std::vector<bool> matched(names_.size());
  for (std::size_t p = 0; p < names_.size(); ++p) {
    const Name& n = names_[p];
    if ((n.chars & qChars) != qChars || n.size < q.size() || (n.initials & qInitial) == 0) continue;
    const std::u32string_view c = all.substr(n.begin, n.size);
    const std::uint8_t* starts = starts_.data() + n.startsBegin;
    const std::uint64_t length = c.size();
    std::uint64_t k = kNone;
    if (c == q) {
      k = key(kWhole, 0, p);
    } else if (c[0] == q[0] && c.starts_with(q)) {
      k = key(endsWord(c, q.size()) ? kStartWholeWord : kStart, length, p);
    } else {
      if (!mayEnter(key(kWordWholeWord, length, p))) continue;
      for (std::size_t s = 1; s < n.startsSize; ++s) {
        if (c[starts[s]] == q[0] && c.substr(starts[s]).starts_with(q)) {
          const auto rank = endsWord(c, starts[s] + q.size()) ? kWordWholeWord : kWord;
          k = std::min(k, key(rank, length, p));
        }
      }
      if (k == kNone && severalWords && everyWordStarts(q, c, starts, n.startsSize)) {
        k = key(kEveryWord, length, p);
      }
    }
    if (k == kNone) continue;
    matched[p] = true;
    offer(k);
  }

  // Near matches: fewer edits first; at equal edits, a replaced letter (a wrong key, the
  // commoner slip) before one left out, added or swapped with its neighbour, and the name's own
  // start before a later word's, as for exact matches.
  if (budget > 0 && mayEnter(key(kNear, 0, 0))) {
    const int worst = 4 * budget + 3;
    // mayBeNear for every word at once: one of q's first characters among a word's first ones.
    std::uint64_t qHeads = 0;
    for (std::size_t i = 0; i <= static_cast<std::size_t>(budget) && i < q.size(); ++i) {
      qHeads |= charBit(q[i]);
    }
    const std::size_t headsAt = budget == 1 ? 0 : 1;
    for (std::size_t p = 0; p < names_.size(); ++p) {
      const Name& n = names_[p];
      // Only a near match can lack one of the query's characters.
      if (matched[p] || lacksMore(qChars & ~n.chars, budget) || (n.heads[headsAt] & qHeads) == 0) {
        continue;
      }
      if (!mayEnter(key(kNear, std::uint64_t{4} << 16 | n.size, p))) continue;
      const std::u32string_view c = all.substr(n.begin, n.size);
      const std::uint8_t* starts = starts_.data() + n.startsBegin;
      int best = worst + 1;
      for (std::size_t s = 0; s < n.startsSize && best > 4; ++s) {
        const std::u32string_view from = c.substr(starts[s]);
        const int later = s == 0 ? 0 : 1;
        if (budget == 1) {
          // The same scores in one pass over the text.
          const int kind = oneEditKind(q, from);
          if (kind == 1) best = std::min(best, 4 + later);
          if (kind == 2) best = std::min(best, 6 + later);
          continue;
        }
        if (!mayBeNear(q, from, budget)) continue;
        const int replaced = replacedLetters(q, from, budget);
        if (replaced <= budget) {
          best = std::min(best, 4 * replaced + later);
        } else {
          best = std::min(best, 4 * prefixDistance(q, from, budget) + 2 + later);
        }
      }
      if (best > worst) continue;
      matched[p] = true;
      offer(key(kNear, static_cast<std::uint64_t>(best) << 16 | n.size, p));
    }
  }

  // Anywhere inside, then scattered.
  if (mayEnter(key(kInside, 0, 0))) {
    for (std::size_t p = 0; p < names_.size(); ++p) {
      const Name& n = names_[p];
      if (matched[p] || (n.chars & qChars) != qChars || n.size < q.size()) continue;
      if (!mayEnter(key(kInside, n.size, p))) continue;
      const std::u32string_view c = all.substr(n.begin, n.size);
      if (c.find(q) != std::u32string_view::npos) {
        offer(key(kInside, n.size, p));
      } else if (mayEnter(key(kScattered, n.size, p)) && isSubsequence(q, c)) {
        offer(key(kScattered, n.size, p));
      }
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
