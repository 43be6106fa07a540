// A search-ready copy of a list of names, built once, answering queries as the plain search's
// Query (filter_for_test.h) does.
//
// The catalogue never changes, so everything Query would redo per call and per candidate is done
// here once: each name's fold, its code points, and a bit set of the characters its fold holds,
// which rejects most candidates before the in-order walk. Query keeps only the best 50 matches
// as it goes and skips candidates whose length difference alone ranks them out; its scratch
// buffers live per thread. A SearchIndex is immutable after construction and safe to share between
// threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirvale::search {

class SearchIndex {
 public:
  explicit SearchIndex(std::vector<std::string> names);

  // Exactly what Query(New(names), query) answers.
  std::vector<std::string> Query(std::string_view query) const;

  std::size_t size() const { return names_.size(); }

 private:
  struct Entry {
    std::uint32_t foldedBegin, foldedSize;
    std::uint32_t runesBegin, runesSize;
    std::uint64_t chars;  // charsMask of the fold
  };

  std::vector<std::string> names_;
  std::string folded_;    // all folds, back to back
  std::u32string runes_;  // all names' code points, back to back
  std::vector<Entry> entries_;
};

// A bit per kind of character present in a folded text; a text can contain another in order only
// if its bits include the other's. Distinct common characters get distinct bits.
std::uint64_t charsMask(std::string_view folded);

// matches() of filter_for_test.h for a valid UTF-8 folded query, without allocating.
bool containsInOrder(std::string_view q, std::string_view c);

}  // namespace mirvale::search
