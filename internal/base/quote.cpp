#include "internal/base/quote.h"

#include <algorithm>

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

// Quote's escape of a character that is not printable; false for a printable one.
bool appendNonPrintable(std::string& out, char32_t cp) {
  if (isPrintable(cp)) return false;
  switch (cp) {
    case U'\a': out += "\\a"; return true;
    case U'\b': out += "\\b"; return true;
    case U'\f': out += "\\f"; return true;
    case U'\n': out += "\\n"; return true;
    case U'\r': out += "\\r"; return true;
    case U'\t': out += "\\t"; return true;
    case U'\v': out += "\\v"; return true;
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
  return true;
}

void appendEscaped(std::string& out, char32_t cp) {
  switch (cp) {
    case U'"': out += "\\\""; return;
    case U'\\': out += "\\\\"; return;
    default: break;
  }
  if (!appendNonPrintable(out, cp)) appendRune(out, cp);
}

// Printable ASCII needs no look at the Unicode tables: the common case of every text here.
bool plainASCII(unsigned char b) { return b >= 0x20 && b < 0x7F; }

// Appends Quote's body for `s`, up to `maxChars` characters; returns whether all of `s` went.
bool appendQuoted(std::string& out, std::string_view s, std::size_t maxChars) {
  std::size_t i = 0;
  for (std::size_t n = 0; i < s.size() && n < maxChars; ++n) {
    const DecodedRune r = decodeRune(s, i);
    if (!r.valid) {
      out += "\\x";
      appendHex(out, static_cast<unsigned char>(s[i]), 2);
    } else {
      appendEscaped(out, r.cp);
    }
    i += r.len;
  }
  return i == s.size();
}

}  // namespace

std::string Quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out.push_back('"');
  appendQuoted(out, s, s.size());
  out.push_back('"');
  return out;
}

std::string QuoteCut(std::string_view s, std::size_t maxChars) {
  std::string out;
  out.reserve(std::min(s.size(), maxChars) + 5);
  out.push_back('"');
  const bool whole = appendQuoted(out, s, maxChars);
  out.push_back('"');
  if (!whole) out += "...";
  return out;
}

bool NeedsQuoting(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b == '"' || b == '\\') return true;
    if (plainASCII(b)) {
      ++i;
      continue;
    }
    const DecodedRune r = decodeRune(s, i);
    if (!r.valid || !isPrintable(r.cp)) return true;
    i += r.len;
  }
  return false;
}

std::string Shown(std::string_view s) { return NeedsQuoting(s) ? Quote(s) : std::string(s); }

std::string OneLine(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (plainASCII(b)) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const DecodedRune r = decodeRune(s, i);
    if (!r.valid) {
      out += "\\x";
      appendHex(out, b, 2);
    } else if (!appendNonPrintable(out, r.cp)) {
      out.append(s.substr(i, r.len));
    }
    i += r.len;
  }
  return out;
}

std::string JsonPrintable(std::string json) {
  std::size_t first = 0;
  // A JSON writer already escapes the controls below U+0020: only DEL and beyond are looked at.
  while (first < json.size() && static_cast<unsigned char>(json[first]) < 0x7F) ++first;
  if (first == json.size()) return json;
  std::string out(json, 0, first);
  out.reserve(json.size() + 16);
  const std::string_view s = json;
  for (std::size_t i = first; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x7F) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const DecodedRune r = decodeRune(s, i);
    const char32_t cp = r.valid ? r.cp : kReplacementChar;
    if (r.valid && isPrintable(cp)) {
      out.append(s.substr(i, r.len));
    } else if (cp < 0x10000) {
      out += "\\u";
      appendHex(out, cp, 4);
    } else {
      const char32_t v = cp - 0x10000;
      out += "\\u";
      appendHex(out, 0xD800 + (v >> 10), 4);
      out += "\\u";
      appendHex(out, 0xDC00 + (v & 0x3FF), 4);
    }
    i += r.len;
  }
  return out;
}

std::string Latin1Char(unsigned char byte) {
  std::string out;
  appendRune(out, byte);
  return out;
}

}  // namespace mirvale::base
