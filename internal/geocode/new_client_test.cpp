// The client built for a chosen geocoder.
#include "internal/geocode/new_client.h"

#include <gtest/gtest.h>

#include "internal/geocode/builtin_client.h"
#include "internal/geocode/nominatim_client.h"

namespace mirvale::geocode {
namespace {

// Each case goes through ChooseGeocoder and NewClient, then checks the dynamic type and, for
// Nominatim, the expected BaseURL with the other defaults kept.
TEST(NewClientTest, TheChosenKindWithItsEndpoint) {
  // The cases expect an empty name to give Nominatim on kDefaultBaseURL, an upper-case name with a
  // space-padded URL to give that URL trimmed, and builtin to ignore the URL.
  static const struct {
    GeocoderSettings settings;
    bool builtin;
    const char* baseURL;  // the Nominatim client's
  } cases[] = {
      {{"", ""}, false, kDefaultBaseURL},
      {{"NOMINATIM", " http://u:p@127.0.0.1:9/search "}, false, "http://u:p@127.0.0.1:9/search"},
      {{"builtin", "http://127.0.0.1:9/search"}, true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings.name + " " + c.settings.nominatimURL);
    auto choice = ChooseGeocoder(c.settings);
    ASSERT_TRUE(choice.has_value());
    auto client = NewClient(*choice);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(dynamic_cast<BuiltinClient*>(client.get()) != nullptr, c.builtin);
    auto* nominatim = dynamic_cast<NominatimClient*>(client.get());
    // ASSERT, so a wrong type ends the case before nominatim is used.
    ASSERT_EQ(nominatim != nullptr, !c.builtin);
    if (nominatim) {
      EXPECT_EQ(nominatim->BaseURL, c.baseURL);
      EXPECT_EQ(nominatim->UserAgent, kDefaultUserAgent);
      EXPECT_EQ(nominatim->MaxAttempts, kDefaultMaxAttempts);
    }
  }
}

}  // namespace
}  // namespace mirvale::geocode
