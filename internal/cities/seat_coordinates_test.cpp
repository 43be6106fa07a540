// The compiled-in seat coordinates against the compiled-in catalogue: every city has its seat,
// inside Brazil, and the seats are those of the right cities.
#include "internal/cities/seat_coordinates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "internal/cities/catalog.h"

namespace mirvale::cities {
namespace {

// Brazil's extreme points: Chui (south), Monte Caburai (north), Serra da Contamana (west) and
// the Martim Vaz islands (east).
constexpr double kSouth = -33.76, kNorth = 5.28, kWest = -74.0, kEast = -28.8;

TEST(SeatCoordinatesTest, EveryCatalogueCityHasItsSeatInsideBrazil) {
  ASSERT_FALSE(SeatTableError()) << SeatTableError().message();
  std::size_t seats = 0;
  std::set<std::pair<double, double>> distinct;
  const std::vector<std::string> ufs = ListUFs().value();
  for (const std::string& uf : ufs) {
    const std::vector<std::string> names = ListCities(uf).value();
    for (const std::string& city : names) {
      SCOPED_TRACE(uf + "/" + city);
      std::optional<LatLon> at = SeatLocation(uf, city);
      ASSERT_TRUE(at.has_value());
      EXPECT_GE(at->lat, kSouth);
      EXPECT_LE(at->lat, kNorth);
      EXPECT_GE(at->lon, kWest);
      EXPECT_LE(at->lon, kEast);
      distinct.emplace(at->lat, at->lon);
      ++seats;
    }
  }
  EXPECT_EQ(seats, 5571u);
  // A table that repeated one point for many cities would still pass the bounds.
  EXPECT_GT(distinct.size(), 5500u);
}

// Seats known independently of the dataset, to within about 20 km: catches a table whose rows
// slipped against the catalogue's names, and same-named cities of different UFs swapped.
TEST(SeatCoordinatesTest, KnownSeatsAreWhereTheyShouldBe) {
  struct Case {
    const char* uf;
    const char* city;
    double lat, lon;
  } cases[] = {
      {"SP", "SAO PAULO", -23.55, -46.63},
      {"DF", "BRASILIA", -15.79, -47.88},
      {"AM", "MANAUS", -3.10, -60.02},
      {"RS", "PORTO ALEGRE", -30.03, -51.22},
      {"RS", "CHUI", -33.69, -53.46},
      {"AP", "OIAPOQUE", 3.84, -51.83},
      {"PE", "FERNANDO DE NORONHA", -3.85, -32.42},
      {"AC", "MANCIO LIMA", -7.61, -72.90},
      {"MG", "SANTA LUZIA", -19.77, -43.85},
      {"BA", "SANTA LUZIA", -15.43, -39.33},
      {"PI", "BOM JESUS", -9.07, -44.36},
      {"RS", "BOM JESUS", -28.67, -50.43},
      {"RO", "ALTA FLORESTA D'OESTE", -11.93, -62.00},
      {"RO", "JI-PARANA", -10.88, -61.95},
      {"RN", "AUGUSTO SEVERO (CAMPO GRANDE)", -5.86, -37.31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.uf) + "/" + c.city);
    std::optional<LatLon> at = SeatLocation(c.uf, c.city);
    ASSERT_TRUE(at.has_value());
    EXPECT_NEAR(at->lat, c.lat, 0.2);
    EXPECT_NEAR(at->lon, c.lon, 0.2);
  }
}

TEST(SeatCoordinatesTest, AnswersOnlyForCataloguePairs) {
  EXPECT_TRUE(SeatLocation("sp", "São José dos Campos").has_value());
  EXPECT_FALSE(SeatLocation("RJ", "SAO JOSE DOS CAMPOS").has_value());
  EXPECT_FALSE(SeatLocation("SP", "SANTA LUZIA").has_value());
  EXPECT_FALSE(SeatLocation("XX", "SAO PAULO").has_value());
  EXPECT_FALSE(SeatLocation("SP", "").has_value());
}

}  // namespace
}  // namespace mirvale::cities
