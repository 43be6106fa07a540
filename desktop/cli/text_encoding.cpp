#include "desktop/cli/text_encoding.h"

#include <array>
#include <utility>

#include "internal/base/utf8.h"

namespace mirvale::cli {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LEMark = "\xFF\xFE";
constexpr std::string_view kUtf16BEMark = "\xFE\xFF";

// Windows-1252 from 0x80 to 0x9F; 0 where the code page defines no character.
constexpr std::array<char16_t, 32> kWindows1252High{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

std::string fromUtf16(std::string_view bytes, bool littleEndian) {
  std::string out;
  out.reserve(bytes.size() * 3 / 2);
  auto unit = [&](std::size_t i) -> char16_t {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    return static_cast<char16_t>(littleEndian ? (b << 8) | a : (a << 8) | b);
  };
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) {
    const char16_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const char16_t low = unit(i + 2);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        base::appendRune(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                                  (static_cast<char32_t>(low) - 0xDC00));
        i += 2;
        continue;
      }
    }
    const bool surrogate = u >= 0xD800 && u <= 0xDFFF;
    base::appendRune(out, surrogate ? base::kReplacementChar : char32_t{u});
  }
  if (i < bytes.size()) base::appendRune(out, base::kReplacementChar);
  return out;
}

std::string fromWindows1252(std::string_view bytes) {
  // Sized first (from above: 0x80 to 0x9F take two or three bytes): a guess that falls short
  // doubles the buffer, and a file of high bytes would then need five times its size at once.
  std::size_t size = 0;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    size += b < 0x80 ? 1 : b < 0xA0 ? 3 : 2;
  }
  std::string out;
  out.reserve(size);
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x80) {
      out += c;
    } else if (b < 0xA0) {
      const char16_t u = kWindows1252High[b - 0x80];
      base::appendRune(out, u == 0 ? base::kReplacementChar : char32_t{u});
    } else {
      base::appendRune(out, b);  // the rest is Latin-1
    }
  }
  return out;
}

}  // namespace

DecodedText DecodeText(std::string bytes) {
  const std::string_view view(bytes);
  if (view.starts_with(kUtf8Mark)) {
    // A mark says UTF-8, but invalid bytes after it still mean another encoding.
    if (!base::isValidUTF8(view.substr(kUtf8Mark.size()))) {
      return {fromWindows1252(view.substr(kUtf8Mark.size())), TextEncoding::kWindows1252};
    }
    bytes.erase(0, kUtf8Mark.size());
    return {std::move(bytes), TextEncoding::kUtf8};
  }
  if (view.starts_with(kUtf16LEMark)) {
    return {fromUtf16(view.substr(2), true), TextEncoding::kUtf16LE};
  }
  if (view.starts_with(kUtf16BEMark)) {
    return {fromUtf16(view.substr(2), false), TextEncoding::kUtf16BE};
  }
  if (base::isValidUTF8(view)) return {std::move(bytes), TextEncoding::kUtf8};
  return {fromWindows1252(view), TextEncoding::kWindows1252};
}

std::string_view EncodingName(TextEncoding encoding) {
  switch (encoding) {
    case TextEncoding::kUtf8: return "UTF-8";
    case TextEncoding::kUtf16LE: return "UTF-16LE";
    case TextEncoding::kUtf16BE: return "UTF-16BE";
    case TextEncoding::kWindows1252: return "Windows-1252";
  }
  return "UTF-8";
}

}  // namespace mirvale::cli
