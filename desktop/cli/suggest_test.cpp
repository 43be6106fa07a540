// Suggestions for misspelt names: commands, options and the catalogue's cities.
#include "desktop/cli/suggest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "desktop/cli/city_suggestions.h"

namespace mirvale::cli {
namespace {

// Each pair is checked both ways, which also tests that the distance is symmetric.
TEST(SuggestTest, CountsASwapOfNeighboursAsOneEdit) {
  static const struct {
    const char* a;
    const char* b;
    std::size_t distance;
  } kCases[] = {
      {"", "", 0},          {"abc", "", 3},
      {"list", "lsit", 1},  {"list", "lst", 1},
      {"list", "lists", 1}, {"remove", "revome", 2},
      {"ação", "acao", 2},  {"SAO PUALO", "SAO PAULO", 1},
      {"ca", "abc", 3},
  };
  // "ação"/"acao" is 2 because nothing is folded: ç→c and ã→a. The m and v of "remove"/"revome"
  // are not neighbours, so it takes two replacements. "ca"/"abc" is 3, since a swapped pair is not
  // edited again.
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(SwapTolerantDistance(CodePoints(c.a), CodePoints(c.b)), c.distance);
    EXPECT_EQ(SwapTolerantDistance(CodePoints(c.b), CodePoints(c.a)), c.distance);
  }
}

// "remove-al" (budget 3) is 1 edit from "remove-all" and 3 from "remove", so both come back,
// closest first. "ad" (budget 1) reaches only "add".
TEST(SuggestTest, ClosestNamesWithinTheBudget) {
  const std::vector<std::string> commands{"add",     "import", "list",   "remove", "remove-all",
                                          "restore", "ufs",    "cities", "search", "help"};
  static const struct {
    const char* typed;
    std::vector<std::string> expected;
  } kCases[] = {
      {"lsit", {"list"}},      {"remvoe", {"remove"}},
      {"restor", {"restore"}}, {"remove-al", {"remove-all", "remove"}},
      {"xyzzy", {}},           {"ad", {"add"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(ClosestNames(c.typed, commands, 2), c.expected);
  }
}

// A lower-case UF and name still match, so the folding happens inside CitySuggestions. A city
// missing from the given UF is found in the others with its UF shown, and nothing close gives "".
TEST(SuggestTest, CitiesOfTheUFFirstThenOthersWithTheirUF) {
  using ::testing::HasSubstr;
  using ::testing::StartsWith;
  EXPECT_THAT(CitySuggestions("SP", "Sao Pualo"), StartsWith("Cidades parecidas: SAO PAULO"));
  EXPECT_THAT(CitySuggestions("sp", "mogi mirin"), StartsWith("Cidades parecidas: MOGI MIRIM"));
  // Not in the UF given: found in the others, with their UF.
  EXPECT_THAT(CitySuggestions("SP", "Goiania"), HasSubstr("em outras UFs: GOIANIA/GO"));
  EXPECT_THAT(CitySuggestions("RS", "Goiania"),
              StartsWith("Cidades parecidas em outras UFs: GOIANIA/GO"));
  EXPECT_EQ(CitySuggestions("SP", "Xyzzyqwv Plugh"), "");
}

}  // namespace
}  // namespace mirvale::cli
