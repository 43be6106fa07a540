#include "internal/base/quote.h"

#include "internal/base/unicode.h"
#include "internal/base/utf8.h"

namespace mirvale::base {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Letters, marks, numbers, punctuation and symbols print as themselves; so does the ASCII space,
// but no other space, control, format, private-use or unassigned character.
bool isPrintable(char32_t cp) { return cp == U' ' || isGraphic(cp); }

void appendHex(std::string& out, char32_t v, int digits) {
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4)
    out.push_back(kHex[(v >> shift) & 0xF]);
}

void appendEscaped(std::string& out, char32_t cp) {
  switch (cp) {
    case U'"': out += "\\\""; return;
    case U'\\': out += "\\\\"; return;
    default: break;
  }
  if (isPrintable(cp)) {
    appendRune(out, cp);
    return;
  }
  switch (cp) {
    case U'\a': out += "\\a"; return;
    case U'\b': out += "\\b"; return;
    case U'\f': out += "\\f"; return;
    case U'\n': out += "\\n"; return;
    case U'\r': out += "\\r"; return;
    case U'\t': out += "\\t"; return;
    case U'\v': out += "\\v"; return;
    default: break;
  }
  if (cp < U' ' || cp == 0x7F) {
    out += "\\x";
    appendHex(out, cp, 2);
  } else if (cp < 0x10000) {
    out += "\\u";
    appendHex(out, cp, 4);
  } else {
    out += "\\U";
    appendHex(out, cp, 8);
  }
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    const DecodedRune r = decodeRune(s, i);
    if (!r.valid) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[i]), 2);
    } else {
      appendEscaped(out, r.cp);
    }
    i += r.len;
  }
  out.push_back('"');
  return out;
}

std::string Latin1Char(unsigned char byte) {
  std::string out;
  appendRune(out, byte);
  return out;
}

}  // namespace mirvale::base
