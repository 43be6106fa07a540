// The ranking rules on small filters: the worked example, the matching walk, the fold, and the
// edit distance. Both the per-call Query and the prepared SearchIndex must answer alike.
#include "internal/search/filter_for_test.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "internal/search/edit_distance.h"
#include "internal/search/fold.h"
#include "internal/search/search_index.h"

namespace mirvale::search {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using Names = std::vector<std::string>;
using Searcher = std::function<Names(const Names&, std::string_view)>;

const struct {
  const char* name;
  Searcher search;
} kSearchers[] = {
    {"Query", [](const Names& n, std::string_view q) { return Query(New(n), q); }},
    {"SearchIndex", [](const Names& n, std::string_view q) { return SearchIndex(n).Query(q); }},
};

const Names kExample = {"SAO JOAO", "SAO JOSE DOS CAMPOS", "JOSELANDIA",
                        "SAO JOSE", "SAO JOAO DO SOTER",   "SAO JOSE DO EGITO"};

int distance(std::string_view a, std::string_view b) { return levenshtein(toRunes(a), toRunes(b)); }

TEST(FilterTest, WorkedExample) {
  // Distances of the example, per query: SAO JOSE DOS CAMPOS, SAO JOSE, SAO JOAO DO SOTER.
  static const struct {
    const char* query;
    int campos, sj, soter;
  } cases[] = {{"sao jose", 18, 7, 16}, {"SAO JOSE", 11, 0, 9}, {"São José", 16, 5, 14}};
  for (const auto& c : cases) {
    EXPECT_EQ(distance(c.query, "SAO JOSE DOS CAMPOS"), c.campos) << c.query;
    EXPECT_EQ(distance(c.query, "SAO JOSE"), c.sj) << c.query;
    EXPECT_EQ(distance(c.query, "SAO JOAO DO SOTER"), c.soter) << c.query;
    EXPECT_EQ(distance(c.query, "SAO JOSE DO EGITO"), c.soter) << c.query;
    for (const auto& s : kSearchers) {
      EXPECT_THAT(
          s.search(kExample, c.query),
          ElementsAre("SAO JOSE", "SAO JOAO DO SOTER", "SAO JOSE DO EGITO", "SAO JOSE DOS CAMPOS"))
          << s.name << " " << c.query;
    }
  }
  EXPECT_EQ(distance("jose", "JOSELANDIA"), 10);
  for (const auto& s : kSearchers) {
    EXPECT_THAT(s.search(kExample, "jose"),
                ElementsAre("SAO JOSE", "JOSELANDIA", "SAO JOAO DO SOTER", "SAO JOSE DO EGITO",
                            "SAO JOSE DOS CAMPOS"))
        << s.name;
  }
}

TEST(FilterTest, EmptyFilterAndEmptyQuery) {
  for (const auto& s : kSearchers) {
    SCOPED_TRACE(s.name);
    EXPECT_THAT(s.search({}, "sao"), IsEmpty());
    EXPECT_THAT(s.search({}, ""), IsEmpty());
    EXPECT_THAT(s.search(kExample, ""), ElementsAreArray(kExample));
    // A query of nonspacing marks folds to nothing and so matches every candidate.
    EXPECT_THAT(s.search({"AB", "A", "ABC"}, "\xcc\x81"), ElementsAre("A", "AB", "ABC"));
  }
}

TEST(FilterTest, RankingKeepsCandidateOrderAmongEqualDistancesAndStopsAtFifty) {
  Names names;
  for (int i = 0; i < 60; ++i)
    names.push_back("N" + std::to_string(100 + i));  // all at distance 3 from "N"
  names.push_back("NN");                             // distance 1 from "N"
  for (const auto& s : kSearchers) {
    SCOPED_TRACE(s.name);
    Names got = s.search(names, "N");
    ASSERT_EQ(got.size(), kMaxResults);
    EXPECT_EQ(got[0], "NN");
    for (std::size_t i = 1; i < got.size(); ++i) EXPECT_EQ(got[i], names[i - 1]);
  }
}

TEST(FilterTest, Matching) {
  static const struct {
    const char* q;
    const char* c;
    bool want;
  } cases[] = {
      {"sao jose", "sao joao", false},  // no s follows "sao jo"
      {"jose", "joselandia", true},
      {"sao jose", "joselandia", false},
      {"sao jose", "sao jose", true},
      {"", "anything", true},
      {"", "", true},
      {"abc", "ab", false},  // shorter candidate
      {"ab", "ba", false},   // order counts
      {"aa", "a a", true},
      {"aa", "a", false},
      {" ", "pio ix", true},
      {" ", "itajai", false},
      {"é", "e", false},  // "é" is two bytes, "e" one
      {"é", "xe", false},
      {"é", "aé", true},
      {"ss", "straße", false},
      {"ß", "straße", true},
      {"\xef\xbf\xbd", "a\xef\xbf\xbd", true},  // U+FFFD is a character like any other
  };
  for (const auto& c : cases) {
    EXPECT_EQ(matches(c.q, c.c), c.want) << "\"" << c.q << "\" in \"" << c.c << "\"";
    EXPECT_EQ(
        containsInOrder(c.q, c.c) && std::string_view(c.c).size() >= std::string_view(c.q).size(),
        c.want)
        << "\"" << c.q << "\" in \"" << c.c << "\"";
  }
}

TEST(FoldTest, Fold) {
  static const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"São José", "sao jose"},
      {"SAO JOSE", "sao jose"},
      {"ÁGUAS DE LINDÓIA", "aguas de lindoia"},
      {"Conceição", "conceicao"},
      {"e\xcc\x81", "e"},                // decomposed accent
      {"\xcc\x81\xcc\x81", ""},          // marks alone
      {"\xc4\xb0stanbul", "istanbul"},   // İ: I plus a dot above, which goes
      {"Straße", "straße"},              // simple mapping: ß stays one character
      {"\xc7\x85", "\xc7\x86"},          // Dž (title case) lowers to dž
      {"\xe2\x84\xa6", "\xcf\x89"},      // OHM SIGN: NFD gives Ω, which lowers to ω
      {"\xef\xac\x81", "\xef\xac\x81"},  // the ﬁ ligature has no canonical decomposition
      {"ÇA", "ca"},
      {"\xff"
       "A",
       "\xef\xbf\xbd"
       "a"},  // an invalid byte reads as U+FFFD
      {"d'Oeste-(X)", "d'oeste-(x)"},
      {"", ""},
  };
  std::string into;
  for (const auto& c : cases) {
    EXPECT_EQ(searchFold(c.in), c.want) << c.in;
    searchFoldInto(c.in, into);
    EXPECT_EQ(into, c.want) << c.in;
  }
  // The ASCII shortcut must agree with the full fold for every ASCII character.
  std::string ascii;
  for (int b = 0; b < 128; ++b) ascii.push_back(static_cast<char>(b));
  searchFoldInto(ascii, into);
  EXPECT_EQ(into, searchFold(ascii));
}

TEST(FoldTest, Runes) {
  static const struct {
    const char* in;
    std::u32string want;
  } cases[] = {
      {"aé€😀", U"aé€😀"},
      {"\xff\xfe", U"\uFFFD\uFFFD"},
      {"\xc3", U"\uFFFD"},                                // truncated sequence
      {"\xed\xa0\x80", U"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate is three bad bytes
      {"\xe0\x80\xaf", U"\uFFFD\uFFFD\uFFFD"},            // overlong
      {"\xf4\x90\x80\x80", U"\uFFFD\uFFFD\uFFFD\uFFFD"},  // past U+10FFFF
      {"a\xc3(b", U"a\uFFFD(b"},
  };
  for (const auto& c : cases) EXPECT_EQ(toRunes(c.in), c.want) << c.in;
}

TEST(EditDistanceTest, KnownDistances) {
  static const struct {
    std::u32string a, b;
    int want;
  } cases[] = {
      // Empty sides and plain letters.
      {U"", U"", 0},
      {U"", U"abc", 3},
      {U"abc", U"", 3},
      {U"kitten", U"sitting", 3},
      {U"flaw", U"lawn", 2},
      {U"a", U"a", 0},
      // Code points compared exactly: case and accents count, an emoji is one.
      {U"São", U"SAO", 2},
      {U"ação", U"acao", 2},
      {U"😀x", U"x", 1},
  };
  EditDistance ed;
  for (const auto& c : cases) {
    EXPECT_EQ(levenshtein(c.a, c.b), c.want);
    ed.reset(c.a);
    EXPECT_EQ(ed.to(c.b), c.want);
  }
}

// The bit-parallel form against the plain table, across the 64-character word boundary and with
// characters inside and outside ASCII; one EditDistance is reused throughout, as queries do.
TEST(EditDistanceTest, AgreesWithTheTable) {
  std::mt19937 rng(12345);
  const std::u32string alphabet = U"abAB ç€😀";
  auto randomText = [&](std::size_t maxLen) {
    std::u32string s(std::uniform_int_distribution<std::size_t>(0, maxLen)(rng), U'a');
    for (char32_t& r : s)
      r = alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(rng)];
    return s;
  };
  EditDistance ed;
  for (int i = 0; i < 3000; ++i) {
    const std::u32string pattern = randomText(i % 3 == 0 ? 90 : 66);
    ed.reset(pattern);
    for (int j = 0; j < 4; ++j) {
      const std::u32string text = randomText(70);
      ASSERT_EQ(ed.to(text), levenshtein(pattern, text))
          << "pattern length " << pattern.size() << ", text length " << text.size();
    }
  }
}

}  // namespace
}  // namespace mirvale::search
