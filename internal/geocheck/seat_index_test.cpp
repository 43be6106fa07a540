// The seat index against a brute-force scan, on a small table of its own.
#include "internal/geocheck/seat_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "internal/geocheck/distance.h"

namespace mirvale::geocheck {
namespace {

TEST(DistanceTest, KnownDistancesAndMovesRoundTrip) {
  // One degree of latitude, a quarter meridian, half the equator, and the sign of longitudes.
  EXPECT_NEAR(DistanceKm({0, 0}, {1, 0}), 111.195, 0.001);
  EXPECT_NEAR(DistanceKm({0, 0}, {-90, 0}), 10007.557, 0.001);
  EXPECT_NEAR(DistanceKm({0, -90}, {0, 90}), 20015.115, 0.001);
  EXPECT_NEAR(DistanceKm({-10, -46}, {-10, 46}), DistanceKm({-10, 0}, {-10, 92}), 1e-9);
  for (double bearing : {0.0, 90.0, 181.0, 300.0}) {
    SCOPED_TRACE(bearing);
    cities::LatLon to = MoveKm({-3.1, -60.0}, bearing, 50);
    EXPECT_NEAR(DistanceKm({-3.1, -60.0}, to), 50, 1e-6);
  }
}

TEST(SeatIndexTest, NearestAgreesWithAScanOfEverySeat) {
  std::string text;
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> lat(-30, 2), lon(-70, -35);
  std::vector<cities::LatLon> at;
  for (int i = 0; i < 400; ++i) {
    at.push_back({lat(rng), lon(rng)});
    text += "XX\tC" + std::to_string(i) + "\t" + std::to_string(at.back().lat) + "\t" +
            std::to_string(at.back().lon) + "\n";
  }
  cities::SeatTable table = cities::SeatTable::load(text);
  ASSERT_FALSE(table.err()) << table.err().message();
  SeatIndex index = SeatIndex::build(table);
  ASSERT_EQ(index.size(), 400u);

  for (int q = 0; q < 200; ++q) {
    // Queries inside the seats' box and well outside it.
    cities::LatLon p = q % 4 == 0 ? cities::LatLon{lat(rng) - 8, lon(rng) + 20}
                                  : cities::LatLon{lat(rng), lon(rng)};
    std::size_t except = static_cast<std::size_t>(q) % index.size();
    std::vector<double> scan;
    for (std::size_t i = 0; i < index.size(); ++i) {
      if (i != except) scan.push_back(DistanceKm(p, index.seat(i).at));
    }
    std::sort(scan.begin(), scan.end());
    std::vector<NearSeat> got = index.nearest(p, 6, except);
    ASSERT_EQ(got.size(), 6u);
    for (std::size_t k = 0; k < got.size(); ++k) {
      EXPECT_DOUBLE_EQ(got[k].km, scan[k]) << "query " << q << " rank " << k;
      EXPECT_NE(got[k].index, except);
    }
  }
}

TEST(SeatIndexTest, FindNormalisesAndReachIsHalfTheMeanNeighbourDistance) {
  // Seven seats on the equator, 1 degree apart, and one far off to the north.
  std::string text;
  for (int i = 0; i < 7; ++i) {
    text += "AA\tP" + std::to_string(i) + "\t0\t" + std::to_string(-50 + i) + "\n";
  }
  text += "AA\tSAO JOSE\t10\t-47\n";
  SeatIndex index = SeatIndex::build(cities::SeatTable::load(text));
  std::optional<std::size_t> first = index.find("aa", "p0");
  ASSERT_TRUE(first.has_value());
  // P0's six nearest: P1..P5 (1 to 5 degrees) and P6 (6 degrees); SAO JOSE is farther.
  EXPECT_NEAR(index.reachKm(*first), 111.19 * (1 + 2 + 3 + 4 + 5 + 6) / 6.0 / 2, 0.05);
  EXPECT_TRUE(index.find("AA", "São José").has_value());
  EXPECT_FALSE(index.find("BB", "P0").has_value());
  EXPECT_FALSE(index.find("", "P0").has_value());
}

}  // namespace
}  // namespace mirvale::geocheck
