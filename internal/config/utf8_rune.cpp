/*
 * Decodes one UTF-8 character at a byte offset into a Rune and encodes a code point back into
 * bytes. decodeRune picks the sequence length from the lead byte, narrows the allowed second byte
 * where needed, and falls back to a one-byte invalid Rune. appendUtf8 does the reverse without
 * checking its input.
 */
#include "internal/config/utf8_rune.h"

namespace mirvale::config {

namespace {

// The default range 80..BF accepts any continuation byte; decodeRune narrows it for the second
// byte after E0, ED, F0 and F4.
bool isCont(unsigned char c, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
  return c >= lo && c <= hi;
}

}  // namespace

Rune decodeRune(std::string_view s, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  // Precondition i < s.size(); otherwise left wraps around and at(0) reads out of range.
  const std::size_t left = s.size() - i;
  const unsigned char b0 = at(0);
  const Rune invalid{b0, 1, false};
  if (b0 < 0x80) return Rune{b0, 1, true};
  // C0 and C1 are excluded because they could only encode values below 0x80. Example: C3 A7 gives
  // (0x03 << 6) | 0x27 = 0xE7.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    // left is tested before at(1), so a truncated sequence at the end of s never reads past it.
    if (left < 2 || !isCont(at(1))) return invalid;
    return Rune{static_cast<char32_t>(((b0 & 0x1Fu) << 6) | (at(1) & 0x3Fu)), 2, true};
  }
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    // E0 needs A0..BF next (no overlongs); ED needs 80..9F (no surrogates).
    const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    if (left < 3 || !isCont(at(1), lo, hi) || !isCont(at(2))) return invalid;
    return Rune{static_cast<char32_t>(((b0 & 0x0Fu) << 12) | ((at(1) & 0x3Fu) << 6) |
                                      (at(2) & 0x3Fu)),
                3, true};
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    // F0 needs 90..BF next (no overlongs); F4 needs 80..8F (nothing above U+10FFFF).
    const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    if (left < 4 || !isCont(at(1), lo, hi) || !isCont(at(2)) || !isCont(at(3))) return invalid;
    return Rune{static_cast<char32_t>(((b0 & 0x07u) << 18) | ((at(1) & 0x3Fu) << 12) |
                                      ((at(2) & 0x3Fu) << 6) | (at(3) & 0x3Fu)),
                4, true};
  }
  return invalid;
}

// The length is chosen by range alone; for example U+20AC gives E0|2 = E2, 80|02 = 82 and 80|2C =
// AC.
void appendUtf8(std::string& out, char32_t cp) {
  const auto put = [&](unsigned v) { out.push_back(static_cast<char>(v)); };
  if (cp < 0x80) {
    put(cp);
  } else if (cp < 0x800) {
    put(0xC0 | (cp >> 6));
    put(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    put(0xE0 | (cp >> 12));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  } else {
    put(0xF0 | (cp >> 18));
    put(0x80 | ((cp >> 12) & 0x3F));
    put(0x80 | ((cp >> 6) & 0x3F));
    put(0x80 | (cp & 0x3F));
  }
}

}  // namespace mirvale::config
