// The geocoder chosen by its configured settings, judged without building a client.
#include "internal/geocode/client_choice.h"

#include <gtest/gtest.h>

#include <string>

#include "internal/geocode/client.h"

namespace mirvale::geocode {
namespace {

TEST(ChooseGeocoderTest, KnownNamesInAnyCaseAndTheirEndpoints) {
  const std::string pub = kDefaultBaseURL;
  static const struct {
    const char* name;
    const char* url;
    const char* wantName;
    std::string wantURL;
    std::string wantDescription;
  } cases[] = {
      {"", "", "nominatim", pub, "nominatim (" + pub + ")"},
      {"  ", "   ", "nominatim", pub, "nominatim (" + pub + ")"},
      {"nominatim", "", "nominatim", pub, "nominatim (" + pub + ")"},
      {"Nominatim", " http://127.0.0.1:9/search\t", "nominatim", "http://127.0.0.1:9/search",
       "nominatim (http://127.0.0.1:9/search)"},
      // The client keeps the credentials; the description never shows them.
      {"", "https://ana:s3cr%40t@geo.example/search?x=1", "nominatim",
       "https://ana:s3cr%40t@geo.example/search?x=1", "nominatim (https://geo.example/search?x=)"},
      {"builtin", "http://127.0.0.1:9/search", "builtin", "",
       "builtin (coordenadas embutidas, sem rede)"},
      {" BUILTIN\t", "", "builtin", "", "builtin (coordenadas embutidas, sem rede)"},
      {"builtin\n", "", "builtin", "", "builtin (coordenadas embutidas, sem rede)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("name \"") + c.name + "\", URL \"" + c.url + "\"");
    auto got = ChooseGeocoder({c.name, c.url});
    ASSERT_TRUE(got.has_value()) << got.error().message();
    EXPECT_EQ(got->name, c.wantName);
    EXPECT_EQ(got->baseURL, c.wantURL);
    EXPECT_EQ(got->description, c.wantDescription);
  }
}

TEST(ChooseGeocoderTest, UnknownNameIsAnErrorThatQuotesIt) {
  static const struct {
    const char* name;
    const char* text;
  } cases[] = {
      {"google",
       "geocode: geocodificador desconhecido \"google\" em MIRVALE_GEOCODER "
       "(use nominatim ou builtin)"},
      {"built-in",
       "geocode: geocodificador desconhecido \"built-in\" em MIRVALE_GEOCODER "
       "(use nominatim ou builtin)"},
      {"nomi natim",
       "geocode: geocodificador desconhecido \"nomi natim\" em MIRVALE_GEOCODER "
       "(use nominatim ou builtin)"},
      {"nominatim;builtin",
       "geocode: geocodificador desconhecido \"nominatim;builtin\" em "
       "MIRVALE_GEOCODER (use nominatim ou builtin)"},
      {"sem\trede",
       "geocode: geocodificador desconhecido \"sem\\trede\" em MIRVALE_GEOCODER "
       "(use nominatim ou builtin)"},
  };
  for (const auto& c : cases) {
    auto got = ChooseGeocoder({c.name, "http://127.0.0.1:9/search"});
    ASSERT_FALSE(got.has_value()) << c.name;
    EXPECT_EQ(got.error().message(), c.text);
  }
}

TEST(WithoutSecretsTest, RemovesTheUserInformationAndQueryValues) {
  static const struct {
    const char* url;
    const char* want;
  } cases[] = {
      {"https://nominatim.openstreetmap.org/search", "https://nominatim.openstreetmap.org/search"},
      {"https://user:pass@host/search", "https://host/search"},
      {"http://user@127.0.0.1:8080/search", "http://127.0.0.1:8080/search"},
      {"https://a:p@ss@host", "https://host"},
      {"https://a:b@host?q=1", "https://host?q="},
      {"https://host/path@x", "https://host/path@x"},
      {"https://host/?mail=a@b", "https://host/?mail="},
      {"https://host#a@b", "https://host"},
      {"https://host/search?key=s3cr3t", "https://host/search?key="},
      {"https://host/search?key=s3cr3t&format=json", "https://host/search?key=&format="},
      {"https://host/search?s3cr3t&a=1#frag", "https://host/search?&a="},
      {"https://host/search?key=s3cr3t?format=json&q=SAO+PAULO", "https://host/search?key=&q="},
      {"https://host/search?", "https://host/search?"},
      {"http://:secret@[::1]:80/", "http://[::1]:80/"},
      {"user:pass@host/search", "user:pass@host/search"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(WithoutSecrets(c.url), c.want) << c.url;
}

}  // namespace
}  // namespace mirvale::geocode
