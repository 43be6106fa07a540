// What the start-up judges by itself: which geocoder addresses count as this machine (only those
// may have their pacing turned off), and which geocoder a name chooses.
#include "desktop/startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

#include "internal/geocode/client_choice.h"

namespace mirvale::desktop {
namespace {

TEST(StartupTest, OnlyAddressesOfThisMachineAreLoopback) {
  static const struct {
    const char* url;
    bool loopback;
  } kCases[] = {
      {"http://127.0.0.1:8080/search", true},
      {"http://127.0.0.1/search", true},
      {"https://127.10.20.30/search", true},
      {"http://localhost:5000/search", true},
      {"http://[::1]:8080/search", true},
      {"http://[::1]/", true},
      {"http://127.0.0.1", true},
      {"https://nominatim.openstreetmap.org/search", false},
      {"http://127.0.0.1.example.com/search", false},
      {"http://localhost.example.com/search", false},
      {"http://user@127.0.0.1/search", false},
      {"http://127.0.0.1@example.com/search", false},
      {"http://example.com/?127.0.0.1", false},
      {"http://127.0.0.256/search", false},
      {"http://127.0.0/search", false},
      {"http://127..0.1/search", false},
      {"http://[::2]/search", false},
      {"http://[::1]x/search", false},
      {"ftp://127.0.0.1/search", false},
      {"127.0.0.1:8080/search", false},
      {"", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(IsLoopbackURL(c.url), c.loopback) << c.url;
  }
}

// The start-up judges the geocoder's name without loading the geocoder; it must judge it exactly
// as the geocoding module will when it is loaded.
TEST(StartupTest, PlanOfTheGeocoderAgreesWithTheGeocodingModule) {
  const char* const kNames[] = {"",        "  ",     "nominatim",  "NOMINATIM", " Builtin\t",
                                "builtin", "google", "nomi natim", "builtin2",  "\"x\"\n"};
  const std::optional<std::string> kURLs[] = {std::nullopt, "  http://127.0.0.1:9/search  ", "   "};
  for (const std::optional<std::string>& url : kURLs) {
    if (url) {
      ::setenv("MIRVALE_NOMINATIM_URL", url->c_str(), 1);
    } else {
      ::unsetenv("MIRVALE_NOMINATIM_URL");
    }
    for (const char* name : kNames) {
      SCOPED_TRACE(std::string("name \"") + name + "\", URL " + url.value_or("(unset)"));
      auto plan = PlanGeocoder(name);
      auto chosen = geocode::NewClientFromConfig(name);
      ASSERT_EQ(plan.has_value(), chosen.has_value());
      if (plan) {
        EXPECT_EQ(plan->description, chosen->description);
        EXPECT_EQ(plan->name, plan->description.substr(0, plan->name.size()));
      } else {
        EXPECT_EQ(plan.error().message(), chosen.error().message());
      }
    }
  }
  ::unsetenv("MIRVALE_NOMINATIM_URL");
}

}  // namespace
}  // namespace mirvale::desktop
