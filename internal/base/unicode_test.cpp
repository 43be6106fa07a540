#include "internal/base/unicode.h"

#include <gtest/gtest.h>

namespace mirvale::base {
namespace {

TEST(UnicodeTest, Properties) {
  static const struct {
    char32_t cp;
    bool space, mark, graphic;
  } cases[] = {
      {U' ', true, false, false},
      {U'\t', true, false, false},
      {0x0085, true, false, false},   // NEL
      {0x00A0, true, false, false},   // no-break space
      {0x200A, true, false, false},   // hair space, the last of the U+2000 block's spaces
      {0x200B, false, false, false},  // zero width space: a format character
      {0x3000, true, false, false},
      {0x001F, false, false, false},  // information separators are not White_Space
      {U'a', false, false, true},
      {0x0301, false, true, true},    // Mn
      {0x0903, false, false, true},   // Mc
      {0x20DD, false, false, true},   // Me
      {0x00AD, false, false, false},  // soft hyphen: Cf
      {0xE000, false, false, false},  // private use
      {0x0378, false, false, false},  // unassigned
      {0x1F600, false, false, true},  // emoji: So
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isWhiteSpace(c.cp), c.space) << std::hex << static_cast<unsigned>(c.cp);
    EXPECT_EQ(isNonspacingMark(c.cp), c.mark) << std::hex << static_cast<unsigned>(c.cp);
    EXPECT_EQ(isGraphic(c.cp), c.graphic) << std::hex << static_cast<unsigned>(c.cp);
  }
}

TEST(UnicodeTest, SimpleCaseMappings) {
  static const struct {
    char32_t cp, upper, lower, fold;
  } cases[] = {
      {U'a', U'A', U'a', U'a'},
      {0x00C7, 0x00C7, 0x00E7, 0x00E7},  // Ç
      {0x00DF, 0x00DF, 0x00DF, 0x00DF},  // ß: no simple upper case, full folding only
      {0x1E9E, 0x1E9E, 0x00DF, 0x00DF},  // ẞ folds simply to ß
      {0x0130, 0x0130, 0x0069, 0x0130},  // İ: no simple folding
      {0x0131, 0x0049, 0x0131, 0x0131},  // ı
      {0x01C5, 0x01C4, 0x01C6, 0x01C6},  // Dž, title case
      {0x03C2, 0x03A3, 0x03C2, 0x03C3},  // final sigma
      {0x1F88, 0x1F88, 0x1F80, 0x1F80},  // ᾈ: full folding is two, simple is ᾀ
      {0x1F80, 0x1F88, 0x1F80, 0x1F80},
      {0x0149, 0x0149, 0x0149, 0x0149},  // ŉ: full folding only
      {0x212A, 0x212A, U'k', U'k'},      // Kelvin sign
      {0x10400, 0x10400, 0x10428, 0x10428},
      {0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toUpperSimple(c.cp), c.upper) << std::hex << static_cast<unsigned>(c.cp);
    EXPECT_EQ(toLowerSimple(c.cp), c.lower) << std::hex << static_cast<unsigned>(c.cp);
    EXPECT_EQ(foldSimple(c.cp), c.fold) << std::hex << static_cast<unsigned>(c.cp);
  }
}

TEST(UnicodeTest, CanonicalForms) {
  static const struct {
    std::u32string in, nfd, nfc;
  } cases[] = {
      {U"", U"", U""},
      {U"São", U"Sa\u0303o", U"São"},
      {U"a\u0301\u0323", U"a\u0323\u0301", U"\u1EA1\u0301"},   // marks reordered by class
      {U"\u2126", U"\u03A9", U"\u03A9"},                       // singleton decomposition
      {U"\uAC01", U"\u1100\u1161\u11A8", U"\uAC01"},           // Hangul
      {U"\u0958", U"\u0915\u093C", U"\u0915\u093C"},           // excluded from composition
      {U"\u0344", U"\u0308\u0301", U"\u0308\u0301"},           // decomposes into two
      {U"a\u0903\u0301", U"a\u0903\u0301", U"a\u0903\u0301"},  // a spacing mark blocks
      {U"\uFB01", U"\uFB01", U"\uFB01"},                       // compatibility only
      {U"\U0001D15E", U"\U0001D157\U0001D165", U"\U0001D157\U0001D165"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decomposeCanonical(c.in), c.nfd);
    EXPECT_EQ(composeCanonical(c.in), c.nfc);
    EXPECT_EQ(composeCanonical(c.nfd), c.nfc);
  }
}

}  // namespace
}  // namespace mirvale::base
