// Trimming, query escaping and the query address.
#include "internal/geocode/text.h"

#include <gtest/gtest.h>

#include "internal/base/quote.h"
#include "internal/geocode/nominatim_internal.h"

namespace mirvale::geocode {
namespace {

// Only white space at the ends goes: inner spaces stay, and invalid bytes are kept even when
// spaces sit beside them.
TEST(TrimSpace, RemovesUnicodeWhiteSpaceAtBothEnds) {
  static const struct {
    std::string_view in;
    std::string_view want;
  } cases[] = {
      {"", ""},
      {"  \t\n", ""},
      {" SP ", "SP"},
      {"\xC2\xA0-23.5\xE3\x80\x80", "-23.5"},  // U+00A0, U+3000
      {"\xC2\x85x\xE2\x80\xA8", "x"},          // U+0085, U+2028
      {"\xE2\x80\x8Bx", "\xE2\x80\x8Bx"},      // U+200B is not white space
      {"a b", "a b"},
      {"\xFF x \xC2", "\xFF x \xC2"},  // invalid bytes are not white space
      {"\xC3\xA3 ", "\xC3\xA3"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(trimSpace(c.in), c.want) << "input: " << base::Quote(c.in);
  }
}

// Plus and percent are escaped too, and a multi-byte character becomes one escape per byte.
TEST(QueryEscape, KeepsUnreservedAndEscapesEveryOtherByte) {
  static const struct {
    std::string_view in;
    std::string_view want;
  } cases[] = {
      {"SAO PAULO", "SAO+PAULO"},           {"D'OESTE", "D%27OESTE"},
      {"S\xC3\xA3o", "S%C3%A3o"},           {"aZ09-._~", "aZ09-._~"},
      {"+&=?/#%", "%2B%26%3D%3F%2F%23%25"}, {std::string_view("\0\x7F\xFF", 3), "%00%7F%FF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(queryEscape(c.in), c.want) << "input: " << base::Quote(c.in);
  }
}

// buildURL trims city and state, joins them with a space, which escapes to plus, and places the
// result between format=json and limit=1.
TEST(BuildURL, EscapesCityAndUFIntoTheQuery) {
  static const struct {
    std::string_view city, uf, wantQuery;
  } cases[] = {
      {"SAO PAULO", "SP", "SAO+PAULO+SP"},
      {"ALTA FLORESTA D'OESTE", "RO", "ALTA+FLORESTA+D%27OESTE+RO"},
      {"S\xC3\xA3o Paulo", "SP", "S%C3%A3o+Paulo+SP"},
      {"  Recife\t", " PE ", "Recife+PE"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(buildURL("https://example.test/search", c.city, c.uf),
              "https://example.test/search?format=json&q=" + std::string(c.wantQuery) + "&limit=1")
        << c.city << "/" << c.uf;
  }
}

TEST(Truncate, CutsBodiesLongerThan200Bytes) {
  const std::string b200(200, 'x');
  EXPECT_EQ(truncate(""), "");
  // Exactly 200 bytes is not longer than the limit, so it comes back unchanged.
  EXPECT_EQ(truncate(b200), b200);
  // With 201 bytes, the first 200 are kept and three dots are appended.
  EXPECT_EQ(truncate(b200 + "y"), b200 + "...");
  // The cut counts bytes, even inside a character.
  const std::string accented = std::string(199, 'x') + "\xC3\xA3";
  // 199 bytes plus a two-byte character make 201 bytes, so only the character's first byte
  // survives the cut.
  EXPECT_EQ(truncate(accented), std::string(199, 'x') + "\xC3...");
}

}  // namespace
}  // namespace mirvale::geocode
