// Decoding catalogue texts other than the built-in one: failures, normalisation of what the
// text holds, repeated UFs.
#include "internal/cities/catalog_index.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "internal/cities/catalog_text.h"

namespace mirvale::cities {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Each text fails at a different stage: parse errors, a top level that is not a list, entries that
// are not objects, members of the wrong type, an unclosed list and trailing text.
TEST(CatalogLoadTest, UndecodableTextsLeaveAFailedCatalogue) {
  const std::string_view real = compiledCatalogText();
  // Half of the real text cuts the document mid-value, so parsing fails even though the prefix is
  // valid JSON syntax.
  const std::string truncated(real.substr(0, real.size() / 2));
  const std::string cases[] = {
      "",
      "not json",
      "null",
      "{}",
      "{\"uf\":\"SP\",\"cities\":[\"CAMPINAS\"]}",
      "[1]",
      "[[\"SP\"]]",
      "[{\"uf\":1,\"cities\":[]}]",
      "[{\"uf\":\"SP\",\"cities\":\"CAMPINAS\"}]",
      "[{\"uf\":\"SP\",\"cities\":[\"CAMPINAS\",2]}]",
      "[{\"uf\":\"SP\",\"cities\":[\"CAMPINAS\"]}",
      "[{\"uf\":\"SP\",\"cities\":[\"CAMPINAS\"]}] trailing",
      truncated,
  };
  for (const std::string& text : cases) {
    SCOPED_TRACE(text.substr(0, 60));
    Catalog c = Catalog::load(text);
    // A set error converts to true; every query after it must then give its failure answer.
    EXPECT_TRUE(c.err());
    EXPECT_EQ(c.ListUFs(), std::nullopt);
    EXPECT_EQ(c.ListCities("SP"), std::nullopt);
    EXPECT_EQ(c.CanonicalName("SP", "CAMPINAS"), std::nullopt);
    // fetchAllCities cannot say "no list", so a failed catalogue gives an empty vector.
    EXPECT_THAT(c.fetchAllCities(), IsEmpty());
  }
}

// 5571 is the sum of the per-UF counts; lookup folds "mg" and "Santa Luzia" to the stored MG and
// SANTA LUZIA.
TEST(CatalogLoadTest, BuiltInTextDecodes) {
  Catalog c = Catalog::load(compiledCatalogText());
  EXPECT_FALSE(c.err()) << c.err().message();
  EXPECT_EQ(c.fetchAllCities().size(), 5571u);
  const CityIndexEntry* e = c.lookup("mg", "Santa Luzia");
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->UF, "MG");
  EXPECT_EQ(e->Name, "SANTA LUZIA");
}

// Both the stored names and the queries are normalised, and lists keep text order: CAMPINAS stays
// after SAO PAULO, not sorted.
TEST(CatalogLoadTest, CodesAndNamesAreNormalisedKeepingTextOrder) {
  Catalog c = Catalog::load(R"([{"uf":"sp","cities":["são paulo","Campinas","ÁGUAS DE LINDÓIA"]},)"
                            R"( {"uf":"Rj","cities":["Niterói"]}])");
  ASSERT_FALSE(c.err()) << c.err().message();
  EXPECT_THAT(*c.ListUFs(), ElementsAre("SP", "RJ"));
  EXPECT_THAT(*c.ListCities("SP"), ElementsAre("SAO PAULO", "CAMPINAS", "AGUAS DE LINDOIA"));
  EXPECT_EQ(c.CanonicalName("rj", "NITEROI"), "NITEROI");
  EXPECT_EQ(c.CanonicalName("SP", "Águas de Lindóia"), "AGUAS DE LINDOIA");
  EXPECT_THAT(c.fetchAllCities(),
              ElementsAre("SAO PAULO", "CAMPINAS", "AGUAS DE LINDOIA", "NITEROI"));
}

// The third entry's "sp" normalises to SP, already present, so SANTOS never enters any index.
TEST(CatalogLoadTest, ARepeatedUFKeepsOnlyItsFirstEntry) {
  Catalog c =
      Catalog::load(R"([{"uf":"SP","cities":["CAMPINAS"]},{"uf":"RJ","cities":["NITEROI"]},)"
                    R"( {"uf":"sp","cities":["SANTOS"]}])");
  ASSERT_FALSE(c.err()) << c.err().message();
  EXPECT_THAT(*c.ListUFs(), ElementsAre("SP", "RJ"));
  EXPECT_THAT(*c.ListCities("SP"), ElementsAre("CAMPINAS"));
  EXPECT_EQ(c.CanonicalName("SP", "SANTOS"), std::nullopt);
  EXPECT_THAT(c.fetchAllCities(), ElementsAre("CAMPINAS", "NITEROI"));
}

TEST(CatalogLoadTest, EmptyListsAreListsNotMissingOnes) {
  // "[]" decodes to a loaded catalogue with no UFs: ListUFs gives an empty list, unlike the
  // nullopt of a failed one.
  Catalog none = Catalog::load("[]");
  ASSERT_FALSE(none.err());
  ASSERT_TRUE(none.ListUFs().has_value());
  EXPECT_THAT(*none.ListUFs(), IsEmpty());
  EXPECT_EQ(none.ListCities("SP"), std::nullopt);
  EXPECT_THAT(none.fetchAllCities(), IsEmpty());

  // A missing or null list of names reads as an empty one.
  Catalog bare =
      Catalog::load(R"([{"uf":"DF","cities":[]},{"uf":"GO"},{"uf":"TO","cities":null}])");
  ASSERT_FALSE(bare.err()) << bare.err().message();
  // GO lacks "cities" and TO has null; both read as empty lists, so each code is known with no
  // names.
  for (const char* uf : {"DF", "GO", "TO"}) {
    ASSERT_TRUE(bare.ListCities(uf).has_value()) << uf;
    EXPECT_THAT(*bare.ListCities(uf), IsEmpty()) << uf;
  }
}

}  // namespace
}  // namespace mirvale::cities
