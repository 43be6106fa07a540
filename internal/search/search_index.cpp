#include "internal/search/search_index.h"

#include <algorithm>

#include "internal/search/edit_distance.h"
#include "internal/search/fold.h"
#include "internal/search/search.h"

namespace mirvale::search {
namespace {

int charBit(char32_t r) {
  if (r >= 'a' && r <= 'z') return static_cast<int>(r - 'a');
  if (r >= 'A' && r <= 'Z') return static_cast<int>(r - 'A');
  if (r >= '0' && r <= '9') return 26 + static_cast<int>(r - '0');
  switch (r) {
    case ' ': return 36;
    case '\'': return 37;
    case '-': return 38;
    case '(': return 39;
    case ')': return 40;
    default: break;
  }
  if (r < 128) return 41 + static_cast<int>(r % 11);
  return 52 + static_cast<int>(r % 12);
}

std::size_t utf8Length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// Per-thread buffers of one query, kept between calls so a query allocates only its answer.
struct Scratch {
  std::string folded;
  std::u32string runes;
  EditDistance distance;
  std::vector<std::uint64_t> found;  // distance << 32 | position: orders as (distance, position)
};

Scratch& threadScratch() {
  thread_local Scratch s;
  return s;
}

}  // namespace

std::uint64_t charsMask(std::string_view folded) {
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < folded.size();) {
    const auto lead = static_cast<unsigned char>(folded[i]);
    const std::size_t n = utf8Length(lead);
    // Folds are valid UTF-8, so the lead byte tells the length and the rest are continuations.
    char32_t r = n == 1 ? lead : lead & (0x7Fu >> n);
    for (std::size_t k = 1; k < n && i + k < folded.size(); ++k) {
      r = (r << 6) | (static_cast<unsigned char>(folded[i + k]) & 0x3Fu);
    }
    mask |= std::uint64_t{1} << charBit(r);
    i += n;
  }
  return mask;
}

bool containsInOrder(std::string_view q, std::string_view c) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < q.size();) {
    const auto lead = static_cast<unsigned char>(q[i]);
    if (lead < 0x80) {
      while (from < c.size() && c[from] != q[i]) ++from;
      if (from == c.size()) return false;
      ++from;
      ++i;
      continue;
    }
    const std::size_t n = utf8Length(lead);
    const std::size_t at = c.find(q.substr(i, n), from);
    if (at == std::string_view::npos) return false;
    from = at + n;
    i += n;
  }
  return true;
}

SearchIndex::SearchIndex(std::vector<std::string> names) : names_(std::move(names)) {
  entries_.reserve(names_.size());
  // A name has no more code points than bytes, and an ASCII name folds to as many bytes.
  std::size_t bytes = 0;
  for (const std::string& name : names_) bytes += name.size();
  folded_.reserve(bytes);
  runes_.reserve(bytes);
  std::string fold;
  for (const std::string& name : names_) {
    searchFoldInto(name, fold);
    Entry e;
    e.foldedBegin = static_cast<std::uint32_t>(folded_.size());
    e.foldedSize = static_cast<std::uint32_t>(fold.size());
    e.runesBegin = static_cast<std::uint32_t>(runes_.size());
    folded_ += fold;
    appendRunes(name, runes_);
    e.runesSize = static_cast<std::uint32_t>(runes_.size() - e.runesBegin);
    e.chars = charsMask(fold);
    entries_.push_back(e);
  }
}

std::vector<std::string> SearchIndex::Query(std::string_view query) const {
  if (names_.empty()) return {};
  if (query.empty()) return names_;

  Scratch& s = threadScratch();
  searchFoldInto(query, s.folded);
  const std::string_view q = s.folded;
  const std::uint64_t qChars = charsMask(q);
  s.runes.clear();
  appendRunes(query, s.runes);
  s.distance.reset(s.runes);
  s.found.clear();

  // s.found is a max-heap of the best kMaxResults keys so far. Once it is full, a candidate
  // whose length alone puts it at or past the worst kept distance cannot enter (it would also
  // lose the tie, coming later), so neither its walk nor its distance is worked out.
  const std::string_view folded = folded_;
  const std::u32string_view runes = runes_;
  const std::size_t queryRunes = s.runes.size();
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    if (e.foldedSize < q.size() || (e.chars & qChars) != qChars) continue;
    const bool full = s.found.size() == kMaxResults;
    if (full) {
      const std::size_t lengthGap =
          e.runesSize > queryRunes ? e.runesSize - queryRunes : queryRunes - e.runesSize;
      if (lengthGap >= (s.found.front() >> 32)) continue;
    }
    if (!containsInOrder(q, folded.substr(e.foldedBegin, e.foldedSize))) continue;
    const auto d =
        static_cast<std::uint64_t>(s.distance.to(runes.substr(e.runesBegin, e.runesSize)));
    const std::uint64_t key = d << 32 | i;
    if (!full) {
      s.found.push_back(key);
      std::push_heap(s.found.begin(), s.found.end());
    } else if (key < s.found.front()) {
      std::pop_heap(s.found.begin(), s.found.end());
      s.found.back() = key;
      std::push_heap(s.found.begin(), s.found.end());
    }
  }
  std::sort_heap(s.found.begin(), s.found.end());
  const std::size_t n = s.found.size();

  std::vector<std::string> out;
  out.reserve(n);
  for (std::size_t k = 0; k < n; ++k) out.push_back(names_[s.found[k] & 0xFFFFFFFFu]);
  return out;
}

}  // namespace mirvale::search
