// The map's JSON text: the seats, each row's point and check, and a failed read.
#include "desktop/map_data.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/geocheck/seat_index.h"

namespace mirvale::desktop {
namespace {

domain::CentralRecord row(std::string label, std::string map) {
  domain::CentralRecord r;
  r.City = std::move(label);
  r.Map = std::move(map);
  return r;
}

TEST(MapDataTest, SeatsAndRowsWithTheirCheck) {
  const nlohmann::json doc = nlohmann::json::parse(MapDataJson(
      {row("SANTA LUZIA - BA - CLOUD", "-15.4342;-39.3287"),
       row("SANTA LUZIA - MG - CLOUD - DEMO", "-15.4342;-39.3287"),
       row("SANTA LUZIA - MG - CLOUD - teste", "-19,75;-43,85"),
       row("ATLANTIDA - XX - CLOUD", "-15;-39")},
      ""));
  EXPECT_EQ(doc["seats"].size(), 2 * geocheck::BuiltinSeatIndex().size());
  EXPECT_FALSE(doc.contains("error"));
  const nlohmann::json& rows = doc["rows"];
  ASSERT_EQ(rows.size(), 4u);

  EXPECT_EQ(rows[0], nlohmann::json::parse(R"({"label":"SANTA LUZIA - BA - CLOUD","env":"Default",
      "lat":-15.4342,"lon":-39.3287,"flagged":false})"));

  EXPECT_EQ(rows[1]["env"], "DEMO");
  EXPECT_EQ(rows[1]["flagged"], true);
  EXPECT_EQ(rows[1]["reason"], "far-from-seat");
  EXPECT_EQ(rows[1]["km"], 678);
  EXPECT_THAT(rows[1]["message"].get<std::string>(),
              ::testing::StartsWith("a 678 km da sede municipal"));
  EXPECT_EQ(rows[1]["seat"], nlohmann::json::parse("[-19.7548,-43.8497]"));

  // Unparseable: no point, the seat still shown, no distance.
  EXPECT_EQ(rows[2]["env"], "TESTE");
  EXPECT_TRUE(rows[2]["lat"].is_null());
  EXPECT_EQ(rows[2]["reason"], "unparseable");
  EXPECT_FALSE(rows[2].contains("km"));
  EXPECT_TRUE(rows[2].contains("seat"));

  // Unknown municipality: the point, but no seat to draw a line to.
  EXPECT_EQ(rows[3]["reason"], "unknown-city");
  EXPECT_EQ(rows[3]["lat"], -15);
  EXPECT_FALSE(rows[3].contains("seat"));
}

TEST(MapDataTest, AFailedReadGivesTheSeatsAndTheError) {
  const nlohmann::json doc = nlohmann::json::parse(MapDataJson({}, "xmlrepo: ilegivel"));
  EXPECT_EQ(doc["error"], "xmlrepo: ilegivel");
  EXPECT_TRUE(doc["rows"].empty());
  EXPECT_FALSE(doc["seats"].empty());
}

TEST(MapDataTest, InvalidUtf8InALabelIsReplacedNotFatal) {
  const nlohmann::json doc =
      nlohmann::json::parse(MapDataJson({row("CAF\xC3 - SP - CLOUD", "-23;-46")}, ""));
  EXPECT_EQ(doc["rows"][0]["label"], "CAF\xEF\xBF\xBD - SP - CLOUD");
}

}  // namespace
}  // namespace mirvale::desktop
