// Strict UTF-8 decoding of one character, as the .env reader and the quoting of error texts need
// it: a malformed or truncated sequence is one byte wide and reported as invalid.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mirvale::config {

struct Rune {
  char32_t code;  // the code point; for an invalid byte, the byte's own value
  std::size_t width;
  bool valid;
};

// Decodes the character that starts at s[i] (i < s.size()). Overlong forms, surrogates and code
// points above U+10FFFF are invalid.
Rune decodeRune(std::string_view s, std::size_t i);

// Appends the UTF-8 encoding of code point `cp` (which must be a valid scalar value).
void appendUtf8(std::string& out, char32_t cp);

}  // namespace mirvale::config
