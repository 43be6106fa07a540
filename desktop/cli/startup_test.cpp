// What the start-up judges by itself: which geocoder addresses count as this machine (only those
// may have their pacing turned off). The geocoder a name chooses is geocode::ChooseGeocoder's.
#include "desktop/startup.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace mirvale::desktop
