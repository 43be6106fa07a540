// SearchCities over the built-in catalogue: the figures the page relies on, and the prepared
// index answering exactly as the per-call algorithm does.
#include "internal/search/search.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "internal/cities/catalog.h"
#include "internal/cities/catalog_index.h"
#include "internal/search/filter_for_test.h"
#include "internal/search/fold.h"
#include "internal/search/query_mix.h"
#include "internal/search/search_index.h"

namespace mirvale::search {
namespace {

using ::testing::ElementsAre;
using ::testing::Each;
using ::testing::IsEmpty;

int distance(std::string_view a, std::string_view b) { return levenshtein(toRunes(a), toRunes(b)); }

// How many catalogue names (one per UF that lists them) the query matches, before the cut at 50.
std::size_t matchCount(std::string_view query) {
  const std::string q = searchFold(query);
  std::size_t n = 0;
  for (const std::string& name : cities::fetchAllCities()) n += matches(q, searchFold(name));
  return n;
}

TEST(SearchCitiesTest, SaoJose) {
  EXPECT_EQ(matchCount("sao jose"), 70u);
  auto got = SearchCities("sao jose");
  ASSERT_EQ(got.size(), 50u);
  EXPECT_EQ(got[0], "SAO JOSE");
  EXPECT_EQ(got[1], "SAO JOSE DE UBA");
  EXPECT_EQ(got[2], "SAO JOSE DO SUL");
  EXPECT_EQ(distance("sao jose", got[0]), 7);
  EXPECT_EQ(distance("sao jose", got[1]), 14);
  EXPECT_EQ(distance("sao jose", got[2]), 14);
  for (std::size_t i = 1; i < got.size(); ++i) {
    EXPECT_LE(distance("sao jose", got[i - 1]), distance("sao jose", got[i])) << got[i];
  }
}

TEST(SearchCitiesTest, Itajai) {
  auto got = SearchCities("ITAJAI");
  EXPECT_THAT(got, ElementsAre("ITAJAI", "VITORIA DO JARI", "SANTA RITA DE JACUTINGA"));
  EXPECT_EQ(distance("ITAJAI", "VITORIA DO JARI"), 9);
  EXPECT_EQ(distance("ITAJAI", "SANTA RITA DE JACUTINGA"), 17);
}

TEST(SearchCitiesTest, OneSpace) {
  EXPECT_EQ(matchCount(" "), 2641u);
  auto got = SearchCities(" ");
  ASSERT_EQ(got.size(), 50u);
  EXPECT_EQ(got[0], "PIO IX");
  EXPECT_EQ(distance(" ", "PIO IX"), 5);
  // The shortest names with a space come first: none is shorter than PIO IX.
  for (const std::string& name : got) {
    EXPECT_NE(name.find(' '), std::string::npos) << name;
    EXPECT_GE(name.size(), 6u) << name;
  }
}

TEST(SearchCitiesTest, SantaLuziaInBothCases) {
  auto upper = SearchCities("SANTA LUZIA");
  ASSERT_EQ(upper.size(), 9u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(upper[i], "SANTA LUZIA") << i;
  for (std::size_t i = 4; i < upper.size(); ++i) {
    EXPECT_NE(upper[i], "SANTA LUZIA");
    EXPECT_NE(upper[i].find("SANTA LUZIA"), std::string::npos) << upper[i];
  }
  auto lower = SearchCities("santa luzia");
  EXPECT_EQ(lower, upper);
  for (const std::string& name : upper) {
    EXPECT_EQ(distance("santa luzia", name), distance("SANTA LUZIA", name) + 10) << name;
  }
}

TEST(SearchCitiesTest, QueriesWithoutMatches) {
  const char* cases[] = {"1", "SAO JOSE 2", "x7", "SANTA RITA DO PASSA QUATRO E MAIS", "ж"};
  for (const char* q : cases) EXPECT_THAT(SearchCities(q), IsEmpty()) << q;
  EXPECT_THAT(SearchCities(""), IsEmpty());
}

TEST(SearchCitiesTest, ManyMatchesAnswerFifty) {
  for (const char* q : {"a", "A", "o", "sa", "e e"}) {
    EXPECT_GT(matchCount(q), 50u) << q;
    EXPECT_EQ(SearchCities(q).size(), 50u) << q;
  }
}

TEST(SearchCitiesTest, AFailedCatalogueMatchesNothing) {
  const cities::Catalog failed = cities::Catalog::load("[{\"uf\":");
  ASSERT_TRUE(failed.err());
  SearchIndex index(failed.fetchAllCities());
  for (const char* q : {"sao jose", " ", "a"}) {
    EXPECT_THAT(index.Query(q), IsEmpty()) << q;
    EXPECT_THAT(Query(New(failed.fetchAllCities()), q), IsEmpty()) << q;
  }
}

// The prepared index must answer every query exactly as the per-call algorithm does.
TEST(SearchEquivalenceTest, BenchmarkMix) {
  for (const char* q : kQueryMix) {
    EXPECT_EQ(SearchCities(q), searchCitiesPerCall(q)) << "\"" << q << "\"";
  }
}

TEST(SearchEquivalenceTest, RandomQueries) {
  const std::vector<std::string> all = cities::fetchAllCities();
  const SearchIndex index(all);
  const Filter filter = New(all);
  const std::vector<std::string> pieces = {
      // Non-ASCII pieces as escapes: á Ã ç é Ó ü ß, a lone combining acute, an invalid byte, ж, 😀.
      "a",      "e",          "o",      "s",      "A",      "S",        "J",
      " ",      "'",          "-",      "(",      "\u00e1", "\u00c3",   "\u00e7",
      "\u00e9", "\u00d3",     "\u00fc", "\u00df", "1",      "\xcc\x81", "\xff",
      "\u0436", "\U0001F600", "ja",     "SAO",    "rio",    "do",       "DE"};
  std::mt19937 rng(2024);
  auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
  };
  for (int i = 0; i < 300; ++i) {
    std::string q;
    if (i % 3 == 0) {
      // A scrambled piece of a real name: mostly matches, at many distances.
      const std::string& name = all[pick(all.size())];
      const std::size_t from = pick(name.size());
      q = name.substr(from, 1 + pick(8));
      if (i % 2)
        std::transform(q.begin(), q.end(), q.begin(),
                       [](char c) { return static_cast<char>(c | 0x20); });
    } else {
      for (std::size_t k = 1 + pick(6); k > 0; --k) q += pieces[pick(pieces.size())];
    }
    ASSERT_EQ(index.Query(q), Query(filter, q)) << "\"" << q << "\"";
  }
  // Longer than a machine word of code points: the distance takes its other road.
  std::string marks;
  for (int i = 0; i < 70; ++i) marks += "\xcc\x81";
  const std::string longQuery = "SAO JOSE" + std::string(60, ' ') + "X";
  for (const std::string& q : {marks, "a" + marks, longQuery}) {
    EXPECT_EQ(index.Query(q), Query(filter, q)) << q.size() << " bytes";
  }
  EXPECT_EQ(index.Query(marks).size(), 50u);
}

}  // namespace
}  // namespace mirvale::search
