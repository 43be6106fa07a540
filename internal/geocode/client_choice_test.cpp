// The geocoder chosen by its configured name.
#include "internal/geocode/client_choice.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "internal/geocode/builtin_client.h"
#include "internal/geocode/nominatim_client.h"

namespace mirvale::geocode {
namespace {

TEST(ClientChoiceTest, KnownNamesInAnyCase) {
  ::setenv("MIRVALE_NOMINATIM_URL", "http://127.0.0.1:9/search", 1);
  struct Case {
    const char* name;
    bool builtin;
    const char* description;
  } cases[] = {
      {"", false, "nominatim (http://127.0.0.1:9/search)"},
      {"  ", false, "nominatim (http://127.0.0.1:9/search)"},
      {"nominatim", false, "nominatim (http://127.0.0.1:9/search)"},
      {"Nominatim", false, "nominatim (http://127.0.0.1:9/search)"},
      {"builtin", true, "builtin (coordenadas embutidas, sem rede)"},
      {" BUILTIN\t", true, "builtin (coordenadas embutidas, sem rede)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.name + "\"");
    auto got = NewClientFromConfig(c.name);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    ASSERT_NE(got->client, nullptr);
    EXPECT_EQ(dynamic_cast<BuiltinClient*>(got->client.get()) != nullptr, c.builtin);
    EXPECT_EQ(dynamic_cast<NominatimClient*>(got->client.get()) != nullptr, !c.builtin);
    EXPECT_EQ(got->description, c.description);
  }
  ::unsetenv("MIRVALE_NOMINATIM_URL");
}

TEST(ClientChoiceTest, UnknownNameIsAnErrorThatQuotesIt) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {"google", "geocode: geocodificador desconhecido \"google\" em MIRVALE_GEOCODER "
                 "(use nominatim ou builtin)"},
      {"built-in", "geocode: geocodificador desconhecido \"built-in\" em MIRVALE_GEOCODER "
                   "(use nominatim ou builtin)"},
      {"builtin\n", nullptr},  // trailing white space is trimmed: accepted
      {"nominatim;builtin", "geocode: geocodificador desconhecido \"nominatim;builtin\" em "
                            "MIRVALE_GEOCODER (use nominatim ou builtin)"},
      {"sem\trede", "geocode: geocodificador desconhecido \"sem\\trede\" em MIRVALE_GEOCODER "
                    "(use nominatim ou builtin)"},
  };
  for (const Case& c : cases) {
    auto got = NewClientFromConfig(c.name);
    if (c.text == nullptr) {
      EXPECT_TRUE(got.has_value()) << c.name;
      continue;
    }
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().message(), c.text);
  }
}

}  // namespace
}  // namespace mirvale::geocode
