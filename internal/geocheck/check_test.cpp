// The coordinates rule on the compiled-in seats: its edge cases as one table of points around
// real seats, the parser of the coordinates text, and a row's label and reason text.
#include "internal/geocheck/check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "internal/cities/seat_coordinates.h"
#include "internal/domain/url.h"
#include "internal/geocheck/distance.h"

namespace mirvale::geocheck {
namespace {

cities::LatLon seatOf(const char* uf, const char* city) {
  std::optional<cities::LatLon> at = cities::SeatLocation(uf, city);
  EXPECT_TRUE(at.has_value()) << uf << "/" << city;
  return at.value_or(cities::LatLon{});
}

TEST(CheckTest, PointsAroundRealSeats) {
  const cities::LatLon macapa = seatOf("AP", "MACAPA");
  const cities::LatLon boaVista = seatOf("RR", "BOA VISTA");
  const cities::LatLon saoPaulo = seatOf("SP", "SAO PAULO");
  const cities::LatLon barcelos = seatOf("AM", "BARCELOS");
  const cities::LatLon jandira = seatOf("SP", "JANDIRA");
  struct Case {
    const char* name;
    const char* uf;
    const char* city;
    cities::LatLon at;
    Finding want;
  } cases[] = {
      {"at the exact seat", "SP", "SAO PAULO", saoPaulo, Finding::Plausible},
      {"the question is normalised", "sp", "São Paulo", saoPaulo, Finding::Plausible},
      // Macapa lies on the equator: a flipped latitude sign moves it 8 km, inside its reach.
      {"equator, latitude sign flipped",
       "AP",
       "MACAPA",
       {-macapa.lat, macapa.lon},
       Finding::Plausible},
      {"north of the equator, latitude sign flipped",
       "RR",
       "BOA VISTA",
       {-boaVista.lat, boaVista.lon},
       Finding::FarFromSeat},
      {"positive longitude",
       "SP",
       "SAO PAULO",
       {saoPaulo.lat, -saoPaulo.lon},
       Finding::OutsideBrazil},
      {"latitude and longitude swapped",
       "SP",
       "SAO PAULO",
       {saoPaulo.lon, saoPaulo.lat},
       Finding::OutsideBrazil},
      {"the gulf of Guinea", "SP", "SAO PAULO", {0, 0}, Finding::OutsideBrazil},
      // One of the largest: no seat within 150 km of Barcelos but its own.
      {"largest, 140 km out", "AM", "BARCELOS", MoveKm(barcelos, 0, 140), Finding::Plausible},
      // Beyond its reach, still nearer its own seat than any other (Caracarai is 228 km away).
      {"largest, 200 km out on its own side", "AM", "BARCELOS", MoveKm(barcelos, 0, 200),
       Finding::Plausible},
      {"largest, 250 km out, nearer another seat", "AM", "BARCELOS", MoveKm(barcelos, 0, 250),
       Finding::FarFromSeat},
      // The smallest reach (Jandira's neighbours are 3 to 5 km away).
      {"smallest, 2 km out", "SP", "JANDIRA", MoveKm(jandira, 0, 2), Finding::Plausible},
      {"smallest, at the nearest other seat", "SP", "JANDIRA", seatOf("SP", "BARUERI"),
       Finding::FarFromSeat},
      {"smallest, 8 km out", "SP", "JANDIRA", MoveKm(jandira, 270, 8), Finding::FarFromSeat},
      // Seats 1.2 km apart across the Tocantins river: below the floor, nothing is told apart.
      {"twin seat below the floor", "TO", "PEDRO AFONSO", seatOf("TO", "BOM JESUS DO TOCANTINS"),
       Finding::Plausible},
      {"homonym in another UF", "MG", "SANTA LUZIA", seatOf("BA", "SANTA LUZIA"),
       Finding::FarFromSeat},
      // Twin towns of the same name across a state border, 4.4 km apart.
      {"homonym across the border", "MG", "CACHOEIRA DOURADA", seatOf("GO", "CACHOEIRA DOURADA"),
       Finding::FarFromSeat},
      {"the name exists, not in this UF", "SP", "SANTA LUZIA", saoPaulo, Finding::UnknownCity},
      {"unknown UF", "XX", "SAO PAULO", saoPaulo, Finding::UnknownCity},
      {"empty city", "SP", "", saoPaulo, Finding::UnknownCity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Verdict v = CheckCoordinates(c.uf, c.city, c.at);
    EXPECT_EQ(FindingCode(v.finding), FindingCode(c.want)) << Describe(v);
    EXPECT_EQ(v.seat.has_value(), c.want != Finding::UnknownCity);
    if (v.seat) {
      EXPECT_NEAR(v.seatKm, DistanceKm(c.at, *v.seat), 1e-9);
    }
    EXPECT_EQ(v.nearerSeat.empty(), c.want != Finding::FarFromSeat);
  }
}

TEST(CheckTest, CoordinatesText) {
  struct Case {
    const char* map;
    std::optional<std::pair<double, double>> want;
  } cases[] = {
      {"-23.5505;-46.6333", std::pair{-23.5505, -46.6333}},
      {" -23.5505 ; -46.6333 ", std::pair{-23.5505, -46.6333}},
      {"+5;-60", std::pair{5.0, -60.0}},
      {"10;0.000001", std::pair{10.0, 0.000001}},
      {"", std::nullopt},
      {";", std::nullopt},
      {"-23.5505", std::nullopt},
      {"-23.5505;", std::nullopt},
      {"-23,5505;-46,6333", std::nullopt},  // decimal commas
      {"-23.5505,-46.6333", std::nullopt},
      {"nan;-46", std::nullopt},
      {"-23;inf", std::nullopt},
      {"-23;-46;0", std::nullopt},
      {"+-23;-46", std::nullopt},
      {"-23 5;-46", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.map);
    std::optional<cities::LatLon> got = ParseMap(c.map);
    ASSERT_EQ(got.has_value(), c.want.has_value());
    if (got) {
      EXPECT_EQ(got->lat, c.want->first);
      EXPECT_EQ(got->lon, c.want->second);
    }
  }
}

TEST(CheckTest, RowsAreJudgedByTheirLabelAndMap) {
  const cities::LatLon bahia = seatOf("BA", "SANTA LUZIA");
  const std::string atBahia = domain::BuildMap(bahia.lat, bahia.lon);
  struct Case {
    const char* label;
    std::string map;
    Finding want;
    const char* wantText;  // the start of Describe's text
  } cases[] = {
      {"SANTA LUZIA - BA - CLOUD", atBahia, Finding::Plausible, "a 0 km da sede municipal"},
      {"SANTA LUZIA - MG - ONPREMISE - DEMO", atBahia, Finding::FarFromSeat,
       "a 678 km da sede municipal, mais perto da sede de SANTA LUZIA/BA (0 km)"},
      {"  SANTA LUZIA  -  ba  - CLOUD", atBahia, Finding::Plausible, "a 0 km"},
      {"SANTA LUZIA - MG - CLOUD", "-19,75;-43,85", Finding::Unparseable, "coordenadas ilegiveis"},
      {"SANTA LUZIA - MG - CLOUD", "19.75;43.85", Finding::OutsideBrazil, "fora do Brasil, a "},
      {"SANTA LUZIA", atBahia, Finding::UnknownCity, "cidade nao encontrada no catalogo"},
      {"ATLANTIS - SP - CLOUD", atBahia, Finding::UnknownCity, "cidade nao encontrada"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    domain::CentralRecord row;
    row.City = c.label;
    row.Map = c.map;
    Verdict v = CheckRow(row);
    EXPECT_EQ(FindingCode(v.finding), FindingCode(c.want));
    EXPECT_EQ(Describe(v).rfind(c.wantText, 0), 0u) << Describe(v);
  }
}

}  // namespace
}  // namespace mirvale::geocheck
