// Reading a seat table text: what is accepted, how a lookup matches, and which faults refuse
// the whole text.
#include "internal/cities/seat_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace mirvale::cities {
namespace {

// Four data lines sit around a comment line and a blank line. One name appears under two UFs, and
// the last line has no line feed. The tests expect the two non-data lines to be skipped and the
// unterminated last line to count.
constexpr std::string_view kSmall =
    "# uf\tname\tlatitude\tlongitude\n"
    "SP\tSAO PAULO\t-23.5329\t-46.6395\n"
    "\n"
    "BA\tSANTA LUZIA\t-15.4342\t-39.3287\n"
    "MG\tSANTA LUZIA\t-19.7548\t-43.8497\n"
    "RO\tALTA FLORESTA D'OESTE\t-11.9283\t-61.9953";  // no final line feed

// find folds letter case and accents in both the UF and the name, so "sp" with "São Paulo" reaches
// SP/SAO PAULO. A leading blank is kept and misses, and an empty UF or name finds nothing.
TEST(SeatTableTest, LookupNormalisesTheQuestionAsTheCatalogueDoes) {
  SeatTable t = SeatTable::load(kSmall);
  ASSERT_FALSE(t.err()) << t.err().message();
  EXPECT_EQ(t.size(), 4u);

  struct Case {
    const char* uf;
    const char* city;
    std::optional<std::pair<double, double>> want;
  } cases[] = {
      {"SP", "SAO PAULO", std::pair{-23.5329, -46.6395}},
      {"sp", "São Paulo", std::pair{-23.5329, -46.6395}},
      {"BA", "Santa Luzia", std::pair{-15.4342, -39.3287}},
      {"MG", "SANTA LUZIA", std::pair{-19.7548, -43.8497}},
      {"RO", "alta floresta d'oeste", std::pair{-11.9283, -61.9953}},
      {"SP", "SANTA LUZIA", std::nullopt},  // the name exists, not under this UF
      {"RJ", "SAO PAULO", std::nullopt},
      {"SP", " SAO PAULO", std::nullopt},  // nothing is trimmed here
      {"", "SAO PAULO", std::nullopt},
      {"SP", "", std::nullopt},
      {"uf", "# uf", std::nullopt},  // the comment line is not data
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.uf) + "/" + c.city);
    std::optional<LatLon> got = t.find(c.uf, c.city);
    // ASSERT ends the test at the first mismatch in presence, so c.want is dereferenced below only
    // when it holds a value.
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      // Equality is exact: the loaded number must be the same double the compiler makes from the
      // same decimal text.
      EXPECT_EQ(got->lat, c.want->first);
      EXPECT_EQ(got->lon, c.want->second);
    }
  }
}

TEST(SeatTableTest, ForEachVisitsEverySeatOnceAsStored) {
  SeatTable t = SeatTable::load(kSmall);
  std::map<std::string, std::pair<double, double>> seen;
  // emplace returns false for a key already seen, so a seat visited twice fails here. The map
  // makes the comparison below independent of visiting order.
  t.forEach([&seen](std::string_view uf, std::string_view city, LatLon at) {
    EXPECT_TRUE(
        seen.emplace(std::string(uf) + "/" + std::string(city), std::pair{at.lat, at.lon}).second);
  });
  EXPECT_EQ(seen, (std::map<std::string, std::pair<double, double>>{
                      {"BA/SANTA LUZIA", {-15.4342, -39.3287}},
                      {"MG/SANTA LUZIA", {-19.7548, -43.8497}},
                      {"RO/ALTA FLORESTA D'OESTE", {-11.9283, -61.9953}},
                      {"SP/SAO PAULO", {-23.5329, -46.6395}},
                  }));
}

TEST(SeatTableTest, AnyFaultRefusesTheWholeTextAndNamesTheLine) {
  struct Case {
    const char* name;
    std::string text;
    const char* wantError;
  } cases[] = {
      {"three fields", "SP\tSAO PAULO\t-23.5\n", "line 2: expected 4 tab-separated fields, got 3"},
      {"five fields", "SP\tX\t1\t2\t3\n", "line 2: expected 4 tab-separated fields, got 5"},
      {"spaces for tabs", "SP SAO PAULO -23.5 -46.6\n", "got 1"},
      {"latitude text", "SP\tSAO PAULO\tsul\t-46.6\n", "line 2: coordinates are not numbers"},
      {"trailing garbage", "SP\tSAO PAULO\t-23.5x\t-46.6\n", "coordinates are not numbers"},
      {"not a number", "SP\tSAO PAULO\tnan\t-46.6\n", "coordinates are not numbers"},
      {"infinite", "SP\tSAO PAULO\t-23.5\tinf\n", "coordinates are not numbers"},
      {"empty longitude", "SP\tSAO PAULO\t-23.5\t\n", "coordinates are not numbers"},
      {"empty name", "SP\t\t-23.5\t-46.6\n", "empty UF or name"},
      {"carriage return", "SP\tSAO PAULO\t-23.5\t-46.6\r\n", "coordinates are not numbers"},
      {"repeated pair", "SP\tSAO PAULO\t1\t2\n#\nSP\tSAO PAULO\t3\t4\n",
       "line 4: repeated UF and name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A good line first: a fault later on still leaves nothing behind.
    SeatTable t = SeatTable::load("MG\tSANTA LUZIA\t-19.7548\t-43.8497\n" + c.text);
    ASSERT_TRUE(t.err());
    EXPECT_NE(t.err().message().find("cities: seat table "), std::string::npos)
        << t.err().message();
    EXPECT_NE(t.err().message().find(c.wantError), std::string::npos) << t.err().message();
    // After a refusal the table is empty, so the earlier good line is not kept either.
    EXPECT_EQ(t.size(), 0u);
    EXPECT_FALSE(t.find("MG", "SANTA LUZIA").has_value());
  }
}

TEST(SeatTableTest, EmptyTextIsAnEmptyTable) {
  // Empty text is not an error and gives a table with no seats.
  SeatTable t = SeatTable::load("");
  EXPECT_FALSE(t.err());
  EXPECT_EQ(t.size(), 0u);
  EXPECT_FALSE(t.find("SP", "SAO PAULO").has_value());
}

}  // namespace
}  // namespace mirvale::cities
