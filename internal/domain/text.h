// UTF-8 and Unicode helpers behind the name rules: decoding with U+FFFD for bad bytes, trimming
// by the White_Space property, simple case mappings, simple case folding and NFD.
//
// Every byte that does not begin a well-formed UTF-8 sequence (overlong forms, encoded
// surrogates, values above U+10FFFF, truncated sequences) decodes as one U+FFFD and advances one
// byte, so a bad sequence of n bytes gives n replacement characters wherever texts are decoded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mirvale::domain {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct DecodedRune {
  char32_t cp;      // the character, or U+FFFD for a bad byte
  std::size_t len;  // bytes consumed: 1 to 4 (1 for a bad byte)
  bool valid;       // false when cp stands for a bad byte
};

// Decodes the character that starts at text[i] (i < text.size()).
DecodedRune decodeRune(std::string_view text, std::size_t i);
// Appends the UTF-8 form of cp (a Unicode scalar value).
void appendRune(std::string& out, char32_t cp);
// True when every byte is below 0x80.
bool isASCII(std::string_view text);

// text without the White_Space characters at both ends (a view into text).
std::string_view trimSpace(std::string_view text);
// Simple (one-to-one) case mappings of every character; bad bytes become U+FFFD.
std::string toUpperSimple(std::string_view text);
std::string toLowerSimple(std::string_view text);
// Equality under simple case folding.
bool equalFold(std::string_view a, std::string_view b);
// The canonical decomposition (NFD) of text as code points; bad bytes become U+FFFD first.
std::u32string decomposeNFD(std::string_view text);

}  // namespace mirvale::domain
