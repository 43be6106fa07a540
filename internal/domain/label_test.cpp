/*
 * Table tests for the display label: what formatDisplayCity writes for given fields, what the
 * three parsers return for hand-written labels, and a round trip in which the parsers recover the
 * city and environment from a formatted label.
 */
#include "internal/domain/label.h"

#include <gtest/gtest.h>

namespace mirvale::domain {
namespace {

// UF and environment are upper-cased but not trimmed, and the deploy type is copied unchanged, so
// padding shows up beside the separators. An environment that trims to a case-insensitive
// "default" is dropped, while the accented "Défault" is kept.
TEST(FormatDisplayCity, WorkedExamplesAndEdges) {
  static const struct {
    std::string_view city, uf, deploy, env, want;
  } cases[] = {
      {"SAO JOSE DOS CAMPOS", "SP", "ONPREMISE", "Default", "SAO JOSE DOS CAMPOS - SP - ONPREMISE"},
      {"SAO JOSE DOS CAMPOS", "SP", "CLOUD", "Demo", "SAO JOSE DOS CAMPOS - SP - CLOUD - DEMO"},
      {"ALTA FLORESTA D'OESTE", "RO", "CLOUD", "Teste",
       "ALTA FLORESTA D'OESTE - RO - CLOUD - TESTE"},
      {"AUGUSTO SEVERO (CAMPO GRANDE)", "RN", "ONPREMISE", "Default",
       "AUGUSTO SEVERO (CAMPO GRANDE) - RN - ONPREMISE"},
      {"ITAJAI", "sc", "CLOUD", "", "ITAJAI - SC - CLOUD"},
      {"ITAJAI", " sc", "CLOUD", "", "ITAJAI -  SC - CLOUD"},
      {"ITAJAI", "SC", " cloud ", "", "ITAJAI - SC -  cloud "},
      {"ITAJAI", "SC", "CLOUD", "Homologação", "ITAJAI - SC - CLOUD - HOMOLOGAÇÃO"},
      {"ITAJAI", "SC", "CLOUD", " demo ", "ITAJAI - SC - CLOUD -  DEMO "},
      {"ITAJAI", "SC", "CLOUD", "\tdefault\u00A0", "ITAJAI - SC - CLOUD"},
      {"ITAJAI", "SC", "CLOUD", "Défault", "ITAJAI - SC - CLOUD - DÉFAULT"},
      {"São Paulo", "sp", "CLOUD", "", "São Paulo - SP - CLOUD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatDisplayCity(c.city, c.uf, c.deploy, c.env), c.want)
        << c.city << "|" << c.uf << "|" << c.deploy << "|" << c.env;
  }
}

// The parsers split only on " - ", so "GUAJARA-MIRIM" stays whole. "A - B - C -D" has no fourth
// separator, so its environment is "Default", while "A - B - C - " has an empty fourth field that
// yields "". The UF is trimmed but keeps its case.
TEST(ParseDisplayLabel, CityUFAndEnvironment) {
  static const struct {
    std::string_view label, city, uf, env;
  } cases[] = {
      {"SAO JOSE DOS CAMPOS - SP - CLOUD", "SAO JOSE DOS CAMPOS", "SP", "Default"},
      {"ITAJAI - SC - ONPREMISE - TESTE", "ITAJAI", "SC", "TESTE"},
      {"GUAJARA-MIRIM - RO - CLOUD - demo", "GUAJARA-MIRIM", "RO", "DEMO"},
      {"BRASILIA", "BRASILIA", "", "Default"},
      {"", "", "", "Default"},
      {"  BRASILIA\t", "BRASILIA", "", "Default"},
      {"ITAJAI   - SC - CLOUD", "ITAJAI", "SC", "Default"},
      {"A - B - C - D - E", "A", "B", "D"},
      {"A - B - C -  homologação  - E", "A", "B", "HOMOLOGAÇÃO"},
      {"A - B - C - ", "A", "B", ""},
      {"A - B - C -D", "A", "B", "Default"},
      {" - SP - CLOUD", "", "SP", "Default"},
      {"ITAJAI -  sc ", "ITAJAI", "sc", "Default"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseCanonicalCity(c.label), c.city) << c.label;
    EXPECT_EQ(parseUFFromDisplay(c.label), c.uf) << c.label;
    EXPECT_EQ(parseEnvFromDisplay(c.label), c.env) << c.label;
  }
}

// The parsers give back what the formatter put in, for names without " - ".
TEST(ParseDisplayLabel, InvertsFormatDisplayCity) {
  // The formatter upper-cases the UF "ro", and the padded " demo " becomes " DEMO " in the label
  // and "DEMO" once parsed. City names must not contain " - " for the round trip to hold.
  static const struct {
    std::string_view city, env, wantEnv;
  } cases[] = {
      {"GUAJARA-MIRIM", "Default", "Default"},
      {"ALTA FLORESTA D'OESTE", "", "Default"},
      {"X (Y)", "Teste", "TESTE"},
      {"PORTO VELHO", " demo ", "DEMO"},
  };
  for (const auto& c : cases) {
    const std::string label = formatDisplayCity(c.city, "ro", "CLOUD", c.env);
    EXPECT_EQ(parseCanonicalCity(label), c.city) << label;
    EXPECT_EQ(parseEnvFromDisplay(label), c.wantEnv) << label;
  }
}

}  // namespace
}  // namespace mirvale::domain
