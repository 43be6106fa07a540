/*
 * Tests the service address and coordinate text builders. The base addresses must be bare origins,
 * and BuildURL follows a table of worked cases. The URL and the label disagree on what counts as
 * the default environment. BuildMap must write shortest round-trip decimals without exponents,
 * checked on fixed cases, extremes and random bit patterns.
 */
#include "internal/domain/url.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "internal/domain/label.h"

namespace mirvale::domain {
namespace {

std::string cloud(std::string_view path) { return std::string(kCloudBaseURL) + std::string(path); }
std::string onPremise(std::string_view path) {
  return std::string(kOnPremiseBaseURL) + std::string(path);
}

TEST(BaseURL, OriginsWithoutTrailingSlash) {
  EXPECT_TRUE(kCloudBaseURL.starts_with("http://"));
  EXPECT_TRUE(kOnPremiseBaseURL.starts_with("https://"));
  EXPECT_NE(kCloudBaseURL.back(), '/');
  EXPECT_NE(kOnPremiseBaseURL.back(), '/');
  EXPECT_EQ(kCloudBaseURL.find('/', 7), std::string_view::npos);
  EXPECT_EQ(kOnPremiseBaseURL.find('/', 8), std::string_view::npos);
}

// The deploy type is trimmed and folded before it is compared with "CLOUD", and anything else,
// even empty or "CLOUDY", picks the on-premise base. The UF and environment are not trimmed, so "
// SC" keeps its space and " Default " is not treated as default. "Défault" normalises to "DEFAULT"
// and is dropped.
TEST(BuildURL, WorkedExamplesAndEdges) {
  static const struct {
    std::string_view city, uf, deploy, env;
    std::string want;
  } cases[] = {
      {"SAO JOSE DOS CAMPOS", "SP", "ONPREMISE", "Default", onPremise("/sao-jose-dos-campos-sp")},
      {"SAO JOSE DOS CAMPOS", "SP", "CLOUD", "Demo", cloud("/sao-jose-dos-campos-sp-demo")},
      {"ALTA FLORESTA D'OESTE", "RO", "CLOUD", "Teste", cloud("/alta-floresta-d'oeste-ro-teste")},
      {"AUGUSTO SEVERO (CAMPO GRANDE)", "RN", "ONPREMISE", "Default",
       onPremise("/augusto-severo-(campo-grande)-rn")},
      {"ITAJAI", "sc", "CLOUD", "", cloud("/itajai-sc")},
      {"ITAJAI", "SC", "CLOUD", "", cloud("/itajai-sc")},
      {"ITAJAI", " SC", "CLOUD", "", cloud("/itajai- sc")},
      {"ITAJAI", "SC", " cloud ", "", cloud("/itajai-sc")},
      {"ITAJAI", "SC", "\u3000Cloud\t", "", cloud("/itajai-sc")},
      {"ITAJAI", "SC", "", "", onPremise("/itajai-sc")},
      {"ITAJAI", "SC", "ONPREMISE", "", onPremise("/itajai-sc")},
      {"ITAJAI", "SC", "CLOUDY", "", onPremise("/itajai-sc")},
      {"ITAJAI", "SC", "CLOUD", "Homologação", cloud("/itajai-sc-homologacao")},
      {"ITAJAI", "SC", "CLOUD", " Default ", cloud("/itajai-sc- default ")},
      {"ITAJAI", "SC", "CLOUD", "Défault", cloud("/itajai-sc")},
      {"ITAJAI", "SC", "CLOUD", "DEFAULT", cloud("/itajai-sc")},
      {"São Paulo", "sp", "CLOUD", "Demo", cloud("/sao-paulo-sp-demo")},
      // The UF part is lowered by the Unicode mapping, the slug only in A-Z.
      {"Øster", "ØS", "CLOUD", "", cloud("/Øster-øs")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildURL(c.city, c.uf, c.deploy, c.env), c.want)
        << c.city << "|" << c.uf << "|" << c.deploy << "|" << c.env;
  }
}

// The URL and the label decide "default environment" differently.
TEST(DefaultEnvironment, URLAndLabelTestsDiffer) {
  // The URL test strips accents but not white space, while the label test trims but keeps accents,
  // so " Default " and "Défault" land on opposite sides.
  static const struct {
    std::string_view env;
    bool urlDefault;
    bool labelDefault;
  } cases[] = {
      {"", true, true},        {"Default", true, true},    {"default", true, true},
      {"DEFAULT", true, true}, {" Default ", false, true}, {"Défault", true, false},
      {"Demo", false, false},  {"Teste", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isDefaultEnv(c.env), c.urlDefault) << c.env;
    const std::string label = formatDisplayCity("X", "SP", "CLOUD", c.env);
    EXPECT_EQ(label == "X - SP - CLOUD", c.labelDefault) << c.env << " -> " << label;
  }
}

// Each want is the shortest decimal that reads back to the same double. 0.1 + 0.2 needs 17 digits,
// -0.0 keeps its sign and NaN loses its sign. 9007199254740993 is not representable, so it is
// stored as 2^53 = 9007199254740992.
TEST(BuildMap, ShortestPositionalText) {
  const double inf = std::numeric_limits<double>::infinity();
  static const struct {
    double lat, lon;
    std::string_view want;
  } cases[] = {
      {-23.5505, -46.6333, "-23.5505;-46.6333"},
      {-27.5953778, -48.5480499, "-27.5953778;-48.5480499"},
      {10, 0.000001, "10;0.000001"},
      {1e21, 2.5e-5, "1000000000000000000000;0.000025"},
      {0.1 + 0.2, 1.0 / 3, "0.30000000000000004;0.3333333333333333"},
      {0.0, -0.0, "0;-0"},
      {std::nan(""), -std::nan(""), "NaN;NaN"},
      {inf, -inf, "+Inf;-Inf"},
      {-1.5, 123456789.125, "-1.5;123456789.125"},
      {1e23, 9007199254740993.0, "100000000000000000000000;9007199254740992"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(BuildMap(c.lat, c.lon), c.want);
  }
}

TEST(BuildMap, ExtremesNeverUseAnExponent) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const std::string text = BuildMap(tiny, -std::numeric_limits<double>::max());
  const std::size_t semi = text.find(';');
  ASSERT_NE(semi, std::string::npos);
  const std::string lat = text.substr(0, semi), lon = text.substr(semi + 1);
  ASSERT_TRUE(lat.starts_with("0."));
  // The shortest form of denorm_min is 5e-324, which puts the point at -323. "0." is followed by
  // 323 zeros and the 5, making 324 characters.
  EXPECT_EQ(lat.size() - 2, 324u);
  EXPECT_TRUE(lat.ends_with("5"));
  EXPECT_EQ(std::strtod(lat.c_str(), nullptr), tiny);
  EXPECT_EQ(lon.find_first_of("eE."), std::string::npos);
  // The shortest form of max has 17 digits and exponent 308, so 309 - 17 = 292 zeros are appended.
  EXPECT_EQ(lon.size(), 310u);  // "-" and 309 digits
  EXPECT_EQ(std::strtod(lon.c_str(), nullptr), -std::numeric_limits<double>::max());
}

// Every finite value reads back as itself and is written without an exponent.
TEST(BuildMap, RoundTripsRandomValues) {
  // A fixed seed makes every run test the same values.
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 20000; ++i) {
    const double v = std::bit_cast<double>(rng());
    if (!std::isfinite(v)) continue;
    const std::string text = BuildMap(v, 0);
    const std::string lat = text.substr(0, text.find(';'));
    EXPECT_EQ(lat.find_first_of("eE+"), std::string::npos) << lat;
    EXPECT_EQ(std::bit_cast<uint64_t>(std::strtod(lat.c_str(), nullptr)),
              std::bit_cast<uint64_t>(v))
        << lat;
    // The digits come from the shortest form, so a fractional part never ends in a zero.
    if (lat.find('.') != std::string::npos) {
      EXPECT_NE(lat.back(), '0') << lat;
    }
  }
}

}  // namespace
}  // namespace mirvale::domain
