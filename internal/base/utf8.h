// UTF-8 decoding and encoding shared by every module that walks texts character by character.
//
// Every byte that does not begin a well-formed UTF-8 sequence (overlong forms, encoded
// surrogates, values above U+10FFFF, truncated sequences, lone continuation bytes) decodes as one
// invalid character one byte wide, so a bad sequence of n bytes gives n invalid characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mirvale::base {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct DecodedRune {
  char32_t cp;      // the character, or U+FFFD for a bad byte (the byte itself is text[i])
  std::size_t len;  // bytes consumed: 1 to 4 (1 for a bad byte)
  bool valid;       // false when cp stands for a bad byte
};

// Decodes the character that starts at text[i] (i < text.size()).
DecodedRune decodeRune(std::string_view text, std::size_t i);
// Appends the UTF-8 form of cp (a Unicode scalar value).
void appendRune(std::string& out, char32_t cp);
// True when every byte is below 0x80.
bool isASCII(std::string_view text);
// True when the whole text decodes with no invalid character.
bool isValidUTF8(std::string_view text);

}  // namespace mirvale::base
