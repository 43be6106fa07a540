// The map's JSON text: the seats, each row's point and check, and a failed read.
#include "desktop/map_data.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "internal/geocheck/seat_index.h"

namespace mirvale::desktop {
namespace {

// Only the label and the "lat;lon" text are set. Every other field keeps its default.
domain::CentralRecord row(std::string label, std::string map) {
  domain::CentralRecord r;
  r.City = std::move(label);
  r.Map = std::move(map);
  return r;
}

// There are four rows. The first is at its own seat. The second has the same point but names a
// seat in another state. The third uses comma decimals. The fourth names a municipality the
// catalogue lacks.
TEST(MapDataTest, SeatsAndRowsWithTheirCheck) {
  const nlohmann::json doc = nlohmann::json::parse(
      MapDataJson({row("SANTA LUZIA - BA - CLOUD", "-15.4342;-39.3287"),
                   row("SANTA LUZIA - MG - CLOUD - DEMO", "-15.4342;-39.3287"),
                   row("SANTA LUZIA - MG - CLOUD - teste", "-19,75;-43,85"),
                   row("ATLANTIDA - XX - CLOUD", "-15;-39")},
                  ""));
  EXPECT_EQ(doc["seats"].size(), 2 * geocheck::BuiltinSeatIndex().size());
  EXPECT_FALSE(doc.contains("error"));
  EXPECT_EQ(doc["labels"], nlohmann::json::parse(R"(["SANTA LUZIA - BA - CLOUD",
      "SANTA LUZIA - MG - CLOUD - DEMO", "SANTA LUZIA - MG - CLOUD - teste", "ATLANTIDA - XX - CLOUD"])"));
  // Environments are listed in order of first appearance. The label without a fourth part is
  // "Default", and "teste" is upper-cased, so the fourth row reuses index 0.
  EXPECT_EQ(doc["envs"], nlohmann::json::parse(R"(["Default", "DEMO", "TESTE"])"));
  EXPECT_EQ(doc["env"], nlohmann::json::parse("[0, 1, 2, 0]"));
  // The four decimals survive round4 unchanged. The comma-decimal row parses to no point, so both
  // of its coordinates are null.
  EXPECT_EQ(doc["lat"], nlohmann::json::parse("[-15.4342, -15.4342, null, -15]"));
  EXPECT_EQ(doc["lon"], nlohmann::json::parse("[-39.3287, -39.3287, null, -39]"));

  const nlohmann::json& flagged = doc["flagged"];
  // Only flagged rows appear, so "row" carries the original index and row 0 is absent.
  ASSERT_EQ(flagged.size(), 3u);  // the first row is where its seat is
  EXPECT_EQ(flagged[0]["row"], 1);
  EXPECT_EQ(flagged[0]["reason"], "far-from-seat");
  // The distance is rounded to whole kilometres with std::lround, and the same figure opens the
  // message.
  EXPECT_EQ(flagged[0]["km"], 678);
  EXPECT_THAT(flagged[0]["message"].get<std::string>(),
              ::testing::StartsWith("a 678 km da sede municipal"));
  EXPECT_EQ(flagged[0]["seat"], nlohmann::json::parse("[-19.7548,-43.8497]"));

  // Unparseable: no point, the seat still shown, no distance.
  EXPECT_EQ(flagged[1]["row"], 2);
  // No point means no distance, but the named municipality's seat is still known and included.
  EXPECT_EQ(flagged[1]["reason"], "unparseable");
  EXPECT_FALSE(flagged[1].contains("km"));
  EXPECT_TRUE(flagged[1].contains("seat"));

  // A municipality the catalogue does not know: no seat.
  EXPECT_EQ(flagged[2]["row"], 3);
  EXPECT_EQ(flagged[2]["reason"], "unknown-city");
  EXPECT_FALSE(flagged[2].contains("seat"));
}

TEST(MapDataTest, AFailedReadGivesTheSeatsAndTheError) {
  // With no rows and an error, the seats are still written first and every row list is empty.
  const nlohmann::json doc = nlohmann::json::parse(MapDataJson({}, "xmlrepo: ilegivel"));
  EXPECT_EQ(doc["error"], "xmlrepo: ilegivel");
  EXPECT_TRUE(doc["labels"].empty());
  EXPECT_TRUE(doc["flagged"].empty());
  EXPECT_FALSE(doc["seats"].empty());
}

TEST(MapDataTest, InvalidUtf8InALabelIsReplacedNotFatal) {
  const nlohmann::json doc =
      nlohmann::json::parse(MapDataJson({row("CAF\xC3 - SP - CLOUD", "-23;-46")}, ""));
  EXPECT_EQ(doc["labels"][0], "CAF\xEF\xBF\xBD - SP - CLOUD");
}

}  // namespace
}  // namespace mirvale::desktop
