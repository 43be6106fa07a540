#include "internal/geocode/text.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace mirvale::geocode {
namespace {

struct Rune {
  char32_t cp;
  size_t len;
};

// Decodes one UTF-8 sequence at the start of `s`; nothing for an invalid or cut sequence,
// an overlong form or a surrogate.
std::optional<Rune> decodeRune(std::string_view s) {
  if (s.empty()) return std::nullopt;
  const auto b0 = static_cast<unsigned char>(s[0]);
  if (b0 < 0x80) return Rune{b0, 1};
  size_t len;
  char32_t cp;
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1Fu, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0Fu, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07u, min = 0x10000;
  } else {
    return std::nullopt;
  }
  if (s.size() < len) return std::nullopt;
  for (size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    cp = (cp << 6) | (b & 0x3Fu);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return std::nullopt;
  return Rune{cp, len};
}

bool isWhiteSpace(char32_t c) {
  switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The valid sequence that ends exactly at the end of `s`, if any.
std::optional<Rune> lastRune(std::string_view s) {
  for (size_t len = 1; len <= 4 && len <= s.size(); ++len) {
    if (auto r = decodeRune(s.substr(s.size() - len)); r && r->len == len) return r;
  }
  return std::nullopt;
}

constexpr char kHex[] = "0123456789ABCDEF";

// "\\x" and two lower-case hexadecimal digits, as quoted texts usually spell a raw byte.
void appendHexEscape(std::string& out, unsigned char b) {
  static constexpr char kLowerHex[] = "0123456789abcdef";
  out += "\\x";
  out += kLowerHex[b >> 4];
  out += kLowerHex[b & 0xF];
}

}  // namespace

std::string_view trimSpace(std::string_view s) {
  while (!s.empty()) {
    auto r = decodeRune(s);
    if (!r || !isWhiteSpace(r->cp)) break;
    s.remove_prefix(r->len);
  }
  while (!s.empty()) {
    auto r = lastRune(s);
    if (!r || !isWhiteSpace(r->cp)) break;
    s.remove_suffix(r->len);
  }
  return s;
}

bool equalFoldASCII(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string queryEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size() * 3);
  for (char ch : s) {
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

std::string quote(std::string_view s) {
  std::string out = "\"";
  while (!s.empty()) {
    const auto b = static_cast<unsigned char>(s[0]);
    if (b >= 0x80) {
      auto r = decodeRune(s);
      // C1 controls and the line/paragraph separators are escaped like other controls.
      if (!r) {
        appendHexEscape(out, b);
        s.remove_prefix(1);
      } else if (r->cp < 0xA0 || r->cp == 0x2028 || r->cp == 0x2029) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(r->cp));
        out += buf;
        s.remove_prefix(r->len);
      } else {
        out.append(s.substr(0, r->len));
        s.remove_prefix(r->len);
      }
      continue;
    }
    switch (b) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\a': out += "\\a"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\v': out += "\\v"; break;
      default:
        if (b < 0x20 || b == 0x7F) {
          appendHexEscape(out, b);
        } else {
          out += static_cast<char>(b);
        }
    }
    s.remove_prefix(1);
  }
  out += '"';
  return out;
}

}  // namespace mirvale::geocode
