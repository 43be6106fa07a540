#include "internal/domain/text.h"

#include <gtest/gtest.h>

namespace mirvale::domain {
namespace {

// Decodes the whole text into code points the way every rule here sees it.
std::u32string decodeAll(std::string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    DecodedRune r = decodeRune(text, i);
    out.push_back(r.cp);
    i += r.len;
  }
  return out;
}

TEST(DecodeRune, WellFormedAndBadSequences) {
  constexpr char32_t kR = kReplacementChar;
  static const struct {
    std::string_view in;
    std::u32string want;
  } cases[] = {
      {"abc", U"abc"},
      {"\xC3\xA7", U"\u00E7"},
      {"\xE2\x82\xAC", U"\u20AC"},
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xEF\xBF\xBD", U"\uFFFD"},
      {"\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
      // One U+FFFD per bad byte: lone continuation, overlong forms, surrogates, too large,
      // truncated sequences, bytes that never occur.
      {"\x80", {kR}},
      {"\xC0\x80", {kR, kR}},
      {"\xC1\xBF", {kR, kR}},
      {"\xE0\x80\x80", {kR, kR, kR}},
      {"\xED\xA0\x80", {kR, kR, kR}},
      {"\xED\xBF\xBF", {kR, kR, kR}},
      {"\xF0\x80\x80\x80", {kR, kR, kR, kR}},
      {"\xF4\x90\x80\x80", {kR, kR, kR, kR}},
      {"\xF5\x80", {kR, kR}},
      {"\xFF\xFE", {kR, kR}},
      {"\xE2\x82", {kR, kR}},
      {"a\xE2\x82z", {U'a', kR, kR, U'z'}},
      {"\xF0\x9F\x98", {kR, kR, kR}},
      {"\xC3", {kR}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeAll(c.in), c.want) << testing::PrintToString(std::string(c.in));
  }
}

TEST(AppendRune, RoundTripsEveryLengthClass) {
  for (char32_t cp :
       {U'\0', U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
    std::string s;
    appendRune(s, cp);
    DecodedRune r = decodeRune(s, 0);
    EXPECT_TRUE(r.valid) << static_cast<unsigned>(cp);
    EXPECT_EQ(r.cp, cp);
    EXPECT_EQ(r.len, s.size());
  }
}

TEST(TrimSpace, RemovesWhiteSpacePropertyOnly) {
  static const struct {
    std::string_view in, want;
  } cases[] = {
      {"", ""},
      {"  ", ""},
      {" \t\n\v\f\rX\r\n", "X"},
      {"\u00A0\u2003X Y\u3000\u0085", "X Y"},
      {"\u200BX", "\u200BX"},      // zero width space is not White_Space
      {"\x1FX\x1C", "\x1FX\x1C"},  // nor are the information separators
      {" \xFF ", "\xFF"},          // a bad byte is kept as it is
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimSpace(c.in), c.want) << testing::PrintToString(std::string(c.in));
  }
}

TEST(CaseMapping, SimpleMappingsOnly) {
  static const struct {
    std::string_view in, upper, lower;
  } cases[] = {
      {"sc", "SC", "sc"},
      {"Straße", "STRAßE", "straße"},  // ß has no one-character upper case
      {"ǅ", "Ǆ", "ǆ"},                 // title-case digraph
      {"ﬁ", "ﬁ", "ﬁ"},                 // ligature: multi-character upper case only
      {"İ", "İ", "i"},
      {"ø", "Ø", "ø"},
      {"a\xFFz", "A\uFFFDZ", "a\uFFFDz"},  // bad bytes come out as U+FFFD
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toUpperSimple(c.in), c.upper) << c.in;
    EXPECT_EQ(toLowerSimple(c.in), c.lower) << c.in;
  }
}

TEST(EqualFold, SimpleFolding) {
  static const struct {
    std::string_view a, b;
    bool want;
  } cases[] = {
      {"CLOUD", "cloud", true},     {"Cloud", "CLOUd", true},
      {"CLOUD", "CLOUDS", false},   {"", "", true},
      {"\u212A", "k", true},  // Kelvin sign folds to k
      {"ß", "ss", false},     // full folding only
      {"Défault", "DÉFAULT", true}, {"Défault", "Default", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(equalFold(c.a, c.b), c.want) << c.a << " vs " << c.b;
  }
}

TEST(DecomposeNFD, SplitsPrecomposedLetters) {
  EXPECT_EQ(decomposeNFD("ç"), U"c\u0327");
  EXPECT_EQ(decomposeNFD("Ǻ"), U"A\u030A\u0301");
  EXPECT_EQ(decomposeNFD("ø"), U"ø");
  EXPECT_EQ(decomposeNFD("a\xC3"), U"a\uFFFD");
}

}  // namespace
}  // namespace mirvale::domain
