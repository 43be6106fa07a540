/*
 * Tests the UTF-8 helpers by walking whole inputs with decodeRune and comparing every step, so the
 * one-byte resynchronization after a bad sequence is checked along with the decoded values;
 * appendRune is checked at each encoding-length boundary and read back through the decoder.
 */
#include "internal/base/utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace mirvale::base {
namespace {

// Mirrors DecodedRune with a defaulted == so whole vectors of steps compare in EXPECT_EQ.
struct Step {
  char32_t cp;
  std::size_t len;
  bool valid;
  bool operator==(const Step&) const = default;
};

// Lets gtest print steps as {U+cp, len, valid} when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Step& s) {
  return os << "{U+" << std::hex << static_cast<unsigned>(s.cp) << std::dec << ", " << s.len << ", "
            << s.valid << "}";
}

// Every step decodeRune takes through the whole text.
std::vector<Step> decodeAll(std::string_view text) {
  std::vector<Step> out;
  for (std::size_t i = 0; i < text.size();) {
    const DecodedRune r = decodeRune(text, i);
    out.push_back({r.cp, r.len, r.valid});
    // Advances by len exactly as isValidUTF8 does, so the steps show where decoding resumes.
    i += r.len;
  }
  return out;
}

TEST(DecodeRune, OneInvalidByteForEachBadSequence) {
  // Every bad byte decodes to this same step, whatever sequence it came from.
  constexpr Step kB{kReplacementChar, 1, false};
  static const struct {
    const char* name;
    // A string_view, so the ascii case, built with an explicit length of 3, keeps its embedded
    // NUL.
    std::string_view in;
    std::vector<Step> want;
  } cases[] = {
      {"ascii", std::string_view("a\0\x7F", 3), {{U'a', 1, true}, {0, 1, true}, {0x7F, 1, true}}},
      {"2-byte", "\xC2\x80\xDF\xBF", {{0x80, 2, true}, {0x7FF, 2, true}}},
      {"3-byte", "\xE0\xA0\x80\xEF\xBF\xBF", {{0x800, 3, true}, {0xFFFF, 3, true}}},
      {"3-byte around surrogates",
       "\xED\x9F\xBF\xEE\x80\x80",
       {{0xD7FF, 3, true}, {0xE000, 3, true}}},
      {"4-byte", "\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", {{0x10000, 4, true}, {0x10FFFF, 4, true}}},
      {"encoded U+FFFD is valid", "\xEF\xBF\xBD", {{0xFFFD, 3, true}}},
      {"overlong 2-byte", "\xC0\xAF", {kB, kB}},
      {"overlong 2-byte C1", "\xC1\xBF", {kB, kB}},
      {"overlong 3-byte", "\xE0\x9F\xBF", {kB, kB, kB}},
      {"overlong 4-byte", "\xF0\x8F\xBF\xBF", {kB, kB, kB, kB}},
      {"surrogate low end", "\xED\xA0\x80", {kB, kB, kB}},
      {"surrogate high end", "\xED\xBF\xBF", {kB, kB, kB}},
      {"above U+10FFFF", "\xF4\x90\x80\x80", {kB, kB, kB, kB}},
      {"lead byte F5", "\xF5\x80\x80\x80", {kB, kB, kB, kB}},
      {"bytes FE FF", "\xFE\xFF", {kB, kB}},
      {"truncated 2-byte", "\xC3", {kB}},
      {"truncated 3-byte", "\xE2\x82", {kB, kB}},
      {"truncated 4-byte", "\xF0\x9F\x98", {kB, kB, kB}},
      {"cut by ASCII", "\xE2\x82z", {kB, kB, {U'z', 1, true}}},
      {"lone continuation", "\x80\xBF", {kB, kB}},
      {"valid after bad", "\xFF\xC3\xA3", {kB, {0xE3, 2, true}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decodeAll(c.in), c.want) << c.name;
  }
}

TEST(AppendRune, RoundTripsEveryLengthClass) {
  static const struct {
    char32_t cp;
    std::string_view bytes;
  } cases[] = {
      {0x00, std::string_view("\0", 1)},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
  };
  for (const auto& c : cases) {
    std::string s;
    appendRune(s, c.cp);
    EXPECT_EQ(s, c.bytes) << std::hex << static_cast<unsigned>(c.cp);
    // The extra parentheses keep the braced list's commas from splitting the macro arguments; the
    // decoder must read the bytes back as one valid step of the written length.
    EXPECT_EQ(decodeAll(s), (std::vector<Step>{{c.cp, s.size(), true}}));
  }
}

TEST(IsASCII, RejectsAnyHighByte) {
  EXPECT_TRUE(isASCII(""));
  // The explicit length keeps the embedded NUL, which counts as ASCII.
  EXPECT_TRUE(isASCII(std::string_view("a\0\x7F", 3)));
  EXPECT_FALSE(isASCII("S\xC3\xA3o"));
  EXPECT_FALSE(isASCII("abc\x80"));
}

TEST(IsValidUTF8, OneBadSequenceAnywhereSpoilsTheText) {
  EXPECT_TRUE(isValidUTF8(""));
  EXPECT_TRUE(isValidUTF8("S\xC3\xA3o Jos\xC3\xA9 \xF0\x9F\x98\x80"));
  EXPECT_FALSE(isValidUTF8("S\xC3o"));           // truncated
  EXPECT_FALSE(isValidUTF8("abc\xED\xA0\x80"));  // an encoded surrogate, at the end
  // The literal is split so the hex escape does not swallow the following abc: \xAFabc would be
  // read as a single escape.
  EXPECT_FALSE(
      isValidUTF8("\xC0\xAF"
                  "abc"));  // overlong, at the start
}

}  // namespace
}  // namespace mirvale::base
