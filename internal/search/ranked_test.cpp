// The operator's search: ranks on a small fixture, and what typing finds in the catalogue.
#include "internal/search/ranked.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace mirvale::search {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

std::vector<std::string> labels(const std::vector<CityMatch>& got) {
  std::vector<std::string> out;
  for (const CityMatch& m : got) out.push_back(m.city + "/" + m.uf);
  return out;
}

std::size_t rankOf(const std::vector<CityMatch>& got, const CityMatch& want) {
  return static_cast<std::size_t>(std::find(got.begin(), got.end(), want) - got.begin());
}

TEST(RankedIndexTest, RanksWholeThenStartsThenNearThenInsideThenScattered) {
  // Deliberately listed worst first: the order of the answer comes from the ranks.
  const RankedIndex index({{"SANTA RITA", "PB"},
                           {"ITAPARA", "SP"},
                           {"CARAMBEI", "PR"},
                           {"AREIA", "PB"},
                           {"BOA ARARA", "MG"},
                           {"BOA ARA", "BA"},
                           {"BOA ARA", "AL"},
                           {"ARARAS", "SP"},
                           {"ARA VELHA", "GO"},
                           {"ARA", "RS"},
                           {"PIRACICABA", "SP"}});
  EXPECT_THAT(
      labels(index.Find("ara", 50)),
      ElementsAre("ARA/RS", "ARA VELHA/GO", "ARARAS/SP", "BOA ARA/BA", "BOA ARA/AL", "BOA ARARA/MG",
                  "AREIA/PB", "CARAMBEI/PR", "ITAPARA/SP", "SANTA RITA/PB"));
  // Case, accents, hyphens and extra blanks do not count.
  EXPECT_EQ(index.Find("  Ára  ", 50), index.Find("ara", 50));
  EXPECT_EQ(index.Find("boa-ara", 50), index.Find("BOA  ARA", 50));
  EXPECT_THAT(labels(index.Find("ara", 3)), ElementsAre("ARA/RS", "ARA VELHA/GO", "ARARAS/SP"));
  EXPECT_THAT(index.Find(" - ", 50), IsEmpty());
  EXPECT_THAT(index.Find("", 50), IsEmpty());
  EXPECT_THAT(index.Find("zzz", 50), IsEmpty());
}

TEST(RankedIndexTest, ShorterNamesFirstThenCatalogueOrder) {
  const RankedIndex index({{"SAO JOSE DOS CAMPOS", "SP"},
                           {"SAO JOSE DO EGITO", "PE"},
                           {"SAO JOSE", "SC"},
                           {"SAO JOSE DO SUL", "RS"},
                           {"SAO JOSE DA LAJE", "AL"},
                           {"SAO JOAO", "PE"}});
  // SAO JOSE, shorter than the text, is two edits away: a near match, after every completion.
  EXPECT_THAT(labels(index.Find("sao jose d", 50)),
              ElementsAre("SAO JOSE DO SUL/RS", "SAO JOSE DA LAJE/AL", "SAO JOSE DO EGITO/PE",
                          "SAO JOSE DOS CAMPOS/SP", "SAO JOSE/SC"));
  // Every typed word starting a word of the name, in order.
  EXPECT_THAT(labels(index.Find("s jose campos", 50)), ElementsAre("SAO JOSE DOS CAMPOS/SP"));
}

TEST(RankedIndexTest, NearMatchesReplacedLetterFirstThenNameStartThenShorter) {
  // At one edit each: a replaced letter beats one left out, the name's start a later word,
  // whatever the lengths.
  const RankedIndex index({{"BOA RO", "MG"}, {"RO", "SP"}, {"BOA RIO", "BA"}, {"RIO", "RS"}});
  EXPECT_THAT(labels(index.Find("rxo", 50)),
              ElementsAre("RIO/RS", "BOA RIO/BA", "RO/SP", "BOA RO/MG"));
}

TEST(PrefixDistanceTest, LeastEditsToAnyPrefix) {
  static const struct {
    std::u32string_view q, t;
    int budget, want;
  } cases[] = {
      {U"rio", U"rio de janeiro", 1, 0},
      {U"rxo", U"rio de janeiro", 1, 1},  // one letter replaced
      {U"ro", U"rio", 1, 1},              // one left out
      {U"riio", U"rio", 1, 1},            // one too many
      {U"florinopolis", U"florianopolis", 2, 1},
      {U"sao jxsx", U"sao jose", 1, 2},  // over the budget: budget + 1
      {U"abc", U"xyz", 2, 3},
      {U"", U"anything", 1, 0},
  };
  for (const auto& c : cases) {
    std::string q(c.q.begin(), c.q.end());
    EXPECT_EQ(prefixDistance(c.q, c.t, c.budget), c.want) << q;
  }
}

// The catalogue, as typed by an operator.
TEST(FindCitiesTest, EachResultCarriesItsUF) {
  const auto got = FindCities("trindade");
  ASSERT_GE(got.size(), 2u);
  EXPECT_THAT(labels({got.begin(), got.begin() + 2}), ElementsAre("TRINDADE/PE", "TRINDADE/GO"));
  // One entry per municipality: no name and UF twice.
  const auto bom = FindCities("bom jesus");
  for (std::size_t i = 0; i < bom.size(); ++i) {
    EXPECT_EQ(std::count(bom.begin(), bom.end(), bom[i]), 1) << bom[i].city << "/" << bom[i].uf;
  }
  EXPECT_EQ(std::count_if(bom.begin(), bom.end(),
                          [](const CityMatch& m) { return m.city == "BOM JESUS"; }),
            5);
}

TEST(FindCitiesTest, FindsWhatIsTyped) {
  static const struct {
    const char* query;
    CityMatch want;
    std::size_t within;
  } cases[] = {
      {"rio de", {"RIO DE JANEIRO", "RJ"}, 10},
      {"rio", {"RIO DE JANEIRO", "RJ"}, 50},
      {"belo", {"BELO HORIZONTE", "MG"}, 10},
      {"belo h", {"BELO HORIZONTE", "MG"}, 1},
      {"São José dos", {"SAO JOSE DOS CAMPOS", "SP"}, 10},
      {"ji parana", {"JI-PARANA", "RO"}, 1},
      {"alta floresta d'o", {"ALTA FLORESTA D'OESTE", "RO"}, 1},
      {"florianopolus", {"FLORIANOPOLIS", "SC"}, 1},
      {"campinsa", {"CAMPINAS", "SP"}, 10},
      {"ribeirao pr", {"RIBEIRAO PRETO", "SP"}, 1},
  };
  for (const auto& c : cases) {
    const auto got = FindCities(c.query);
    EXPECT_LT(rankOf(got, c.want), c.within) << c.query;
  }
  EXPECT_THAT(FindCities(""), IsEmpty());
  EXPECT_LE(FindCities("a").size(), 50u);
}

}  // namespace
}  // namespace mirvale::search
