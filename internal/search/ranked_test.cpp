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

TEST(RankedIndexTest, AMistypedStartIsNearAheadOfInsideAndScattered) {
  // "lagoa" typed, LAGOA itself absent. Deliberately listed worst first.
  const RankedIndex index({{"LARGO DA BOA", "MG"},  // l-a-g-o-a scattered
                           {"CALAGOANA", "BA"},     // inside
                           {"ALAGOAS", "PB"},       // a letter added before the start
                           {"LAGAO", "GO"},         // two letters swapped
                           {"LAGA", "SP"},          // one letter fewer
                           {"BOA LAGOZ", "RS"},     // a later word, one letter replaced
                           {"LAGOINHA", "SP"}});    // one letter replaced
  EXPECT_THAT(labels(index.Find("lagoa", 50)),
              ElementsAre("LAGOINHA/SP", "BOA LAGOZ/RS", "LAGA/SP", "LAGAO/GO", "ALAGOAS/PB",
                          "CALAGOANA/BA", "LARGO DA BOA/MG"));
  // Below three characters nothing is forgiven.
  EXPECT_THAT(labels(index.Find("lx", 50)), IsEmpty());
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
      {U"roi", U"rio", 1, 1},            // neighbours swapped: one edit
      {U"sao jsoe", U"sao jose dos campos", 1, 1},
      {U"florainopolsi", U"florianopolis", 2, 2},
      {U"oir", U"rio", 1, 2},
      {U"abc", U"xyz", 2, 3},
      {U"", U"anything", 1, 0},
  };
  for (const auto& c : cases) {
    std::string q(c.q.begin(), c.q.end());
    EXPECT_EQ(prefixDistance(c.q, c.t, c.budget), c.want) << q;
  }
}

// The whole edit table, one swap of neighbours counting as one edit: what the banded one in
// prefixDistance must agree with.
int slowPrefixDistance(std::u32string_view q, std::u32string_view t) {
  std::vector<std::vector<int>> d(q.size() + 1, std::vector<int>(t.size() + 1));
  for (std::size_t i = 0; i <= q.size(); ++i) d[i][0] = static_cast<int>(i);
  for (std::size_t j = 0; j <= t.size(); ++j) d[0][j] = static_cast<int>(j);
  for (std::size_t i = 1; i <= q.size(); ++i) {
    for (std::size_t j = 1; j <= t.size(); ++j) {
      d[i][j] = std::min(
          {d[i - 1][j - 1] + (q[i - 1] == t[j - 1] ? 0 : 1), d[i - 1][j] + 1, d[i][j - 1] + 1});
      if (i > 1 && j > 1 && q[i - 1] == t[j - 2] && q[i - 2] == t[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  int best = d[q.size()][0];
  for (std::size_t j = 0; j <= t.size(); ++j) best = std::min(best, d[q.size()][j]);
  return best;
}

TEST(PrefixDistanceTest, AgreesWithTheWholeTableOnEveryShortText) {
  // Every text of up to five letters over a three-letter alphabet, against a few of them.
  std::vector<std::u32string> texts{U""};
  for (std::size_t from = 0; texts.back().size() < 5;) {
    const std::size_t to = texts.size();
    for (std::size_t k = from; k < to; ++k) {
      for (char32_t r : {U'a', U'b', U'c'}) texts.push_back(texts[k] + r);
    }
    from = to;
  }
  int checked = 0;
  for (std::size_t qi = 0; qi < texts.size(); qi += 7) {
    for (const std::u32string& t : texts) {
      const int want = slowPrefixDistance(texts[qi], t);
      for (int budget : {0, 1, 2}) {
        ASSERT_EQ(prefixDistance(texts[qi], t, budget), std::min(want, budget + 1))
            << std::string(texts[qi].begin(), texts[qi].end()) << " / "
            << std::string(t.begin(), t.end()) << " budget " << budget;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 10000);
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
      // A mistyped start: neighbours swapped, a letter replaced, left out or doubled.
      {"bleo h", {"BELO HORIZONTE", "MG"}, 1},
      {"florinaopolis", {"FLORIANOPOLIS", "SC"}, 1},
      {"sao jsoe dos c", {"SAO JOSE DOS CAMPOS", "SP"}, 1},
      {"ribeirao pteto", {"RIBEIRAO PRETO", "SP"}, 1},
      {"uberladia", {"UBERLANDIA", "MG"}, 1},
      {"juiz de foora", {"JUIZ DE FORA", "MG"}, 1},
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
