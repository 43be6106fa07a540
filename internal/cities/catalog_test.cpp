// The built-in catalogue as the rest of the program sees it: its shape, its counts and the
// answers for the codes and names that the page and the registry service send.
#include "internal/cities/catalog.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace mirvale::cities {
namespace {

using ::testing::ElementsAre;

// One row of the expected catalogue: a UF code and how many names ListCities must give for it.
struct UFCount {
  const char* uf;
  std::size_t names;
};

// The official register's UFs in the order of their numeric codes, with their name counts.
const UFCount kUFCounts[] = {
    {"RO", 52},  {"AC", 22},  {"AM", 62},  {"RR", 15},  {"PA", 144}, {"AP", 16},  {"TO", 139},
    {"MA", 217}, {"PI", 224}, {"CE", 184}, {"RN", 167}, {"PB", 223}, {"PE", 185}, {"AL", 102},
    {"SE", 75},  {"BA", 417}, {"MG", 853}, {"ES", 78},  {"RJ", 92},  {"SP", 645}, {"PR", 399},
    {"SC", 295}, {"RS", 497}, {"MS", 79},  {"MT", 142}, {"GO", 246}, {"DF", 1},
};

// Checks order position by position and sums the counts: 52 + 22 + ... + 246 + 1 = 5571.
TEST(CatalogTest, UFsInRegisterOrderWithTheirCounts) {
  auto ufs = ListUFs();
  ASSERT_TRUE(ufs.has_value());
  ASSERT_EQ(ufs->size(), std::size(kUFCounts));
  std::size_t total = 0;
  for (std::size_t i = 0; i < std::size(kUFCounts); ++i) {
    SCOPED_TRACE(kUFCounts[i].uf);
    EXPECT_EQ((*ufs)[i], kUFCounts[i].uf);
    auto names = ListCities(kUFCounts[i].uf);
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(names->size(), kUFCounts[i].names);
    total += names->size();
  }
  EXPECT_EQ(total, 5571u);
}

// Per UF, names must be in byte order with no repeats; since the list is sorted, adjacent_find
// finding no equal neighbours proves uniqueness.
TEST(CatalogTest, NamesAreSortedUniqueUpperCaseASCII) {
  for (const UFCount& c : kUFCounts) {
    SCOPED_TRACE(c.uf);
    auto names = *ListCities(c.uf);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << "repeated name";
    for (const std::string& n : names) {
      EXPECT_GE(n.size(), 3u) << n;
      EXPECT_LE(n.size(), 32u) << n;
      // A " - " would mean a separator left in the name instead of a hyphenated word.
      EXPECT_EQ(n.find(" - "), std::string::npos) << n;
      EXPECT_TRUE(std::all_of(n.begin(), n.end(), [](char ch) {
        // Only upper-case ASCII letters, space, apostrophe, hyphen and parentheses may appear, so
        // accents must already be folded.
        return (ch >= 'A' && ch <= 'Z') || ch == ' ' || ch == '\'' || ch == '-' || ch == '(' ||
               ch == ')';
      })) << n;
    }
  }
}

TEST(CatalogTest, SpecialNamesAndNamesSharedBetweenUFs) {
  int apostrophes = 0, hyphens = 0;
  // A std::set orders the pairs, so ElementsAre below compares them in lexicographic order.
  std::set<std::pair<std::string, std::string>> parenthesised;
  std::map<std::string, int> ufsPerName;
  for (const UFCount& c : kUFCounts) {
    const auto names = ListCities(c.uf).value();
    for (const std::string& n : names) {
      apostrophes += n.find('\'') != std::string::npos;
      if (n.find('-') != std::string::npos) {
        ++hyphens;
        // Hyphens join words directly: JI-PARANA.
        std::size_t at = n.find('-');
        // Only the first hyphen of each name is checked for letters on both sides.
        EXPECT_TRUE(at > 0 && n[at - 1] != ' ' && at + 1 < n.size() && n[at + 1] != ' ') << n;
      }
      if (n.find_first_of("()") != std::string::npos) parenthesised.emplace(c.uf, n);
      // Names are unique within a UF by the previous test, so this counts the UFs that hold each
      // name.
      ++ufsPerName[n];
    }
  }
  EXPECT_EQ(apostrophes, 47);
  EXPECT_EQ(hyphens, 27);
  EXPECT_THAT(
      parenthesised,
      ElementsAre(std::pair<std::string, std::string>{"RN", "AUGUSTO SEVERO (CAMPO GRANDE)"},
                  std::pair<std::string, std::string>{"RN", "JANUARIO CICCO (BOA SAUDE)"}));
  // 241 names occur under more than one UF, as the four SANTA LUZIA and five BOM JESUS show.
  EXPECT_EQ(std::count_if(ufsPerName.begin(), ufsPerName.end(),
                          [](const auto& e) { return e.second > 1; }),
            241);
  EXPECT_EQ(ufsPerName["SANTA LUZIA"], 4);
  EXPECT_EQ(ufsPerName["BOM JESUS"], 5);
  EXPECT_EQ(ufsPerName["ALTA FLORESTA D'OESTE"], 1);
  EXPECT_EQ(ufsPerName["JI-PARANA"], 1);
}

// Case is folded but whitespace is kept, so " SP" and "SP " miss, as do "" and codes of the wrong
// length.
TEST(CatalogTest, ListCitiesNormalisesTheCodeButDoesNotTrimIt) {
  auto sp = ListCities("SP");
  ASSERT_TRUE(sp.has_value());
  EXPECT_EQ(ListCities("sp"), sp);
  EXPECT_EQ(ListCities("Sp"), sp);
  for (const char* unknown : {" SP", "SP ", "", "XX", "S", "SPX"}) {
    EXPECT_EQ(ListCities(unknown), std::nullopt) << "\"" << unknown << "\"";
  }
  EXPECT_THAT(*ListCities("DF"), ElementsAre("BRASILIA"));
  EXPECT_THAT(*ListCities("df"), ElementsAre("BRASILIA"));
}

// Accents and case are folded in both arguments; a shared name resolves under each UF that has it,
// and SP, which lacks SANTA LUZIA, gives nullopt.
TEST(CatalogTest, CanonicalName) {
  static const struct {
    const char* uf;
    const char* city;
    std::optional<std::string> want;
  } cases[] = {
      {"sp", "São José dos Campos", "SAO JOSE DOS CAMPOS"},
      {"SP", "SAO JOSE DOS CAMPOS", "SAO JOSE DOS CAMPOS"},
      {"RJ", "São José dos Campos", std::nullopt},
      {"SP", "", std::nullopt},
      {"", "ITAJAI", std::nullopt},
      {"SC", "ITAJAI", "ITAJAI"},
      {"sc", "itajaí", "ITAJAI"},
      {"MA", "SANTA LUZIA", "SANTA LUZIA"},
      {"PB", "SANTA LUZIA", "SANTA LUZIA"},
      {"BA", "Santa Luzia", "SANTA LUZIA"},
      {"MG", "santa luzia", "SANTA LUZIA"},
      {"SP", "SANTA LUZIA", std::nullopt},
      // Nothing is trimmed.
      {"SC", " ITAJAI", std::nullopt},
      {"SC", "ITAJAI ", std::nullopt},
      {" SC", "ITAJAI", std::nullopt},
      {"RO", "alta floresta d'oeste", "ALTA FLORESTA D'OESTE"},
      {"RN", "Augusto Severo (Campo Grande)", "AUGUSTO SEVERO (CAMPO GRANDE)"},
      {"RO", "Ji-Paraná", "JI-PARANA"},
      {"DF", "Brasília", "BRASILIA"},
      {"XX", "BRASILIA", std::nullopt},
  };
  // Each failure prints the pair sent, so the failing case can be found in the table.
  for (const auto& c : cases) {
    EXPECT_EQ(CanonicalName(c.uf, c.city), c.want) << c.uf << " / " << c.city;
  }
}

// Names come grouped by UF in ListUFs order: the first is RO's first name and the last is DF's
// only one.
TEST(CatalogTest, FetchAllCitiesGroupsEveryUFInOrder) {
  auto all = fetchAllCities();
  ASSERT_EQ(all.size(), 5571u);
  EXPECT_EQ(all.front(), ListCities("RO")->front());
  EXPECT_EQ(all.back(), "BRASILIA");
  EXPECT_EQ(std::count(all.begin(), all.end(), "SANTA LUZIA"), 4);
  std::vector<std::string> concatenated;
  const auto ufs = ListUFs().value();
  for (const std::string& uf : ufs) {
    auto names = *ListCities(uf);
    concatenated.insert(concatenated.end(), names.begin(), names.end());
  }
  // Equality with the concatenation shows nothing is reordered, dropped or merged across UFs.
  EXPECT_EQ(all, concatenated);
}

// Each answer is a fresh copy: changing, shrinking or clearing one leaves the next call's answer
// unchanged.
TEST(CatalogTest, EveryAnswerIsTheCallersOwnCopy) {
  auto ufs = *ListUFs();
  ufs[0] = "ZZ";
  ufs.pop_back();
  EXPECT_EQ(ListUFs()->size(), 27u);
  EXPECT_EQ(ListUFs()->front(), "RO");

  auto df = *ListCities("DF");
  df[0] = "CHANGED";
  df.push_back("EXTRA");
  EXPECT_THAT(*ListCities("DF"), ElementsAre("BRASILIA"));

  auto all = fetchAllCities();
  all.clear();
  EXPECT_EQ(fetchAllCities().size(), 5571u);

  // CanonicalName's string is a copy too; overwriting its first character leaves the stored
  // BRASILIA intact.
  auto name = *CanonicalName("DF", "brasilia");
  name[0] = 'X';
  EXPECT_EQ(CanonicalName("DF", "brasilia"), "BRASILIA");
}

}  // namespace
}  // namespace mirvale::cities
