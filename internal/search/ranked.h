// The city search as the operator meets it (the page and the command line): each result with
// its UF, ranked for someone typing the start of a name.
//
// Case and accents never count, and a hyphen is a blank ("ji parana" is JI-PARANA). A name is
// ranked by how the folded query meets its folded form, best first:
//   the whole name; the start of the name, ending on a whole word ("rio" in RIO DE JANEIRO),
//   then mid-word; the start of a later word, whole then mid-word; every query word starting
//   a name word, in order ("s jose campos"); a word start within one edit (two from eight
//   characters on: a letter replaced, left out or added, or two neighbours swapped); anywhere
//   inside the name; and last the query's characters scattered through it in order.
// Within a rank, shorter names come first (the nearest completion of what was typed), then
// catalogue order; among near matches fewer edits come first, then a replaced letter before one
// left out, added or swapped, then the name's start before a later word. Unlike SearchCities
// (search.h), whose ranking is fixed for other callers, this one is built for people typing.
//
// A RankedIndex is immutable after construction; any thread may query it, several at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mirvale::search {

struct CityMatch {
  std::string city;
  std::string uf;
  bool operator==(const CityMatch&) const = default;
};

class RankedIndex {
 public:
  // `entries` in catalogue order; the order breaks ties.
  explicit RankedIndex(std::vector<CityMatch> entries);

  // At most `limit` entries for `query`, best first; empty when the query folds to nothing.
  std::vector<CityMatch> Find(std::string_view query, std::size_t limit) const;

  std::size_t size() const { return entries_.size(); }

 private:
  struct Name {
    std::uint32_t begin, size;              // in folded_
    std::uint32_t startsBegin, startsSize;  // in starts_: where each word begins
    std::uint64_t chars;                    // a bit per kind of character (charsMask)
    std::uint64_t initials;                 // the same for the first characters of its words
    std::uint64_t heads[2];                 // ... for the first 3 and the first 5 of each word
  };

  std::vector<CityMatch> entries_;
  std::u32string folded_;
  std::vector<std::uint8_t> starts_;
  std::vector<Name> names_;
};

// The folded, blank-collapsed form both sides are compared in: search fold, hyphens as blanks,
// runs of blanks as one, none at either end.
std::u32string rankFold(std::string_view text);

// The least edits turning `q` into some prefix of `t`, or `budget + 1` when more than `budget`.
// An edit replaces, removes or adds a character, or swaps two neighbours.
int prefixDistance(std::u32string_view q, std::u32string_view t, int budget);

// At most 50 catalogue municipalities for `query`, with their UFs, ranked as above.
std::vector<CityMatch> FindCities(std::string_view query);

}  // namespace mirvale::search
