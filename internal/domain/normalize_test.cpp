#include "internal/domain/normalize.h"

#include <gtest/gtest.h>

namespace mirvale::domain {
namespace {

TEST(NormalizeCity, CasesAndSlugs) {
  static const struct {
    std::string_view in, normalized, slug;
  } cases[] = {
      {"São José dos Campos", "SAO JOSE DOS CAMPOS", "sao-jose-dos-campos"},
      {"Açailândia", "ACAILANDIA", "acailandia"},
      {"Ji-Paraná", "JI-PARANA", "ji-parana"},
      {"Alta Floresta D'Oeste", "ALTA FLORESTA D'OESTE", "alta-floresta-d'oeste"},
      {"AUGUSTO SEVERO (CAMPO GRANDE)", "AUGUSTO SEVERO (CAMPO GRANDE)",
       "augusto-severo-(campo-grande)"},
      {"", "", ""},
      {" Itajaí ", " ITAJAI ", "-itajai-"},
      {"a  b", "A  B", "a--b"},
      {"Straße", "STRAßE", "straße"},
      {"Øresund", "ØRESUND", "Øresund"},
      {"Łódź", "ŁODZ", "Łodz"},
      {"Ñandú", "NANDU", "nandu"},
      // Mn outside the Combining Diacritical Marks block goes too; Mc and Me stay.
      {"a\u20D7b", "AB", "ab"},
      {"a\u0903b", "A\u0903B", "a\u0903b"},
      {"a\u20DDb", "A\u20DDB", "a\u20DDb"},
      // Precomposed Hangul decomposes into jamo, which are letters, not marks.
      {"한", "\u1112\u1161\u11AB", "\u1112\u1161\u11AB"},
      {"12\t\"x\"", "12\t\"X\"", "12\t\"x\""},
      {"a\xFF\xC3", "A\uFFFD\uFFFD", "a\uFFFD\uFFFD"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD", "\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NormalizeCity(c.in), c.normalized) << testing::PrintToString(std::string(c.in));
    EXPECT_EQ(Slug(c.in), c.slug) << testing::PrintToString(std::string(c.in));
  }
}

// Pure-ASCII texts take a short path; appending a non-ASCII letter forces the Unicode path, whose
// result for the ASCII part must be the same.
TEST(NormalizeCity, ASCIIPathAgreesWithUnicodePath) {
  for (int b = 0; b < 0x80; ++b) {
    const std::string ascii(1, static_cast<char>(b));
    EXPECT_EQ(NormalizeCity(ascii + "é"), NormalizeCity(ascii) + "E") << b;
  }
}

}  // namespace
}  // namespace mirvale::domain
