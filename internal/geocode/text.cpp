/*
 * Escapes a query component byte by byte, writing each escape with the upper-case digits of kHex.
 */
#include "internal/geocode/text.h"

namespace mirvale::geocode {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

}  // namespace

std::string queryEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (char ch : s) {
    // Unsigned, so bytes from 0x80 up give nibbles 0 to 15 when shifted and masked.
    const auto b = static_cast<unsigned char>(ch);
    if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.' || b == '_' || b == '~') {
      out += ch;
    } else if (b == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

}  // namespace mirvale::geocode
