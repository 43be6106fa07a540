/*
 * Decodes and encodes UTF-8 one character at a time. decodeRune picks the sequence length from the
 * lead byte, checks the second byte against a range narrowed for E0, ED, F0 and F4, and assembles
 * the payload bits. On any failure it consumes one byte, so loops that step by len, as isValidUTF8
 * does, resume at the next byte. appendRune is its inverse for scalar values.
 */
#include "internal/base/utf8.h"

namespace mirvale::base {
namespace {

constexpr bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

DecodedRune decodeRune(std::string_view text, std::size_t i) {
  const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const std::size_t left = text.size() - i;
  const unsigned char b0 = at(i);
  constexpr DecodedRune kBad{kReplacementChar, 1, false};
  if (b0 < 0x80) return {b0, 1, true};
  // Covers lone continuation bytes (80..BF) and C0, C1, which could only start overlong forms of
  // ASCII.
  if (b0 < 0xC2) return kBad;
  if (b0 < 0xE0) {
    if (left < 2 || !isContinuation(at(i + 1))) return kBad;
    // C3 A3: 0x03 << 6 | 0x23 gives U+00E3.
    return {static_cast<char32_t>((b0 & 0x1Fu) << 6 | (at(i + 1) & 0x3Fu)), 2, true};
  }
  if (b0 < 0xF0) {
    if (left < 3) return kBad;
    const unsigned char b1 = at(i + 1);
    // E0 needs A0..BF (no overlong form), ED needs 80..9F (no surrogate).
    const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
    // A good lead with a bad follower still yields a single bad byte: E2 82 z decodes as two bad
    // bytes, then z.
    if (b1 < lo || b1 > hi || !isContinuation(at(i + 2))) return kBad;
    return {static_cast<char32_t>((b0 & 0x0Fu) << 12 | (b1 & 0x3Fu) << 6 | (at(i + 2) & 0x3Fu)), 3,
            true};
  }
  if (b0 < 0xF5) {
    if (left < 4) return kBad;
    const unsigned char b1 = at(i + 1);
    // F0 needs 90..BF (no overlong form), F4 needs 80..8F (nothing above U+10FFFF).
    const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
    if (b1 < lo || b1 > hi || !isContinuation(at(i + 2)) || !isContinuation(at(i + 3))) return kBad;
    return {static_cast<char32_t>((b0 & 0x07u) << 18 | (b1 & 0x3Fu) << 12 |
                                  (at(i + 2) & 0x3Fu) << 6 | (at(i + 3) & 0x3Fu)),
            4, true};
  }
  // F5..FF can start no sequence at or below U+10FFFF.
  return kBad;
}

void appendRune(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    const char bytes[] = {static_cast<char>(0xC0 | (cp >> 6)),
                          static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 2);
  } else if (cp < 0x10000) {
    const char bytes[] = {static_cast<char>(0xE0 | (cp >> 12)),
                          static_cast<char>(0x80 | ((cp >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[] = {
        static_cast<char>(0xF0 | (cp >> 18)), static_cast<char>(0x80 | ((cp >> 12) & 0x3F)),
        static_cast<char>(0x80 | ((cp >> 6) & 0x3F)), static_cast<char>(0x80 | (cp & 0x3F))};
    out.append(bytes, 4);
  }
}

bool isASCII(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

bool isValidUTF8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const DecodedRune r = decodeRune(text, i);
    if (!r.valid) return false;
    i += r.len;
  }
  return true;
}

}  // namespace mirvale::base
