#include "internal/base/unicode.h"

#include <utf8proc.h>

#include <vector>

#include "internal/base/utf8.h"

namespace mirvale::base {
namespace {

utf8proc_int32_t in(char32_t cp) { return static_cast<utf8proc_int32_t>(cp); }
char32_t out(utf8proc_int32_t cp) { return static_cast<char32_t>(cp); }

utf8proc_category_t category(char32_t cp) { return utf8proc_category(in(cp)); }

// utf8proc's case folding is the full one: a character that folds to several (ß to "ss") gives
// them all, with its simple folding nowhere in its data.
std::u32string foldFull(char32_t cp) {
  utf8proc_int32_t buf[8];
  int boundclass = UTF8PROC_BOUNDCLASS_START;
  const utf8proc_ssize_t n =
      utf8proc_decompose_char(in(cp), buf, 8, UTF8PROC_CASEFOLD, &boundclass);
  std::u32string folded;
  for (utf8proc_ssize_t i = 0; i < n && i < 8; ++i) folded.push_back(out(buf[i]));
  return folded;
}

// The canonical decomposition with canonical ordering, composed again when `options` has
// UTF8PROC_COMPOSE. utf8proc orders and composes over its own buffer, so the text goes in as
// UTF-8. Without UTF8PROC_STABLE utf8proc would also compose the composition exclusions
// (U+2ADD U+0338 back into U+2ADC), which NFC never does.
std::u32string normalize(std::u32string_view text, utf8proc_option_t options) {
  std::string utf8;
  utf8.reserve(text.size());
  for (char32_t cp : text) appendRune(utf8, cp);
  std::vector<utf8proc_int32_t> buf(utf8.size() + 4);
  const auto* src = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
  const auto len = static_cast<utf8proc_ssize_t>(utf8.size());
  utf8proc_ssize_t n =
      utf8proc_decompose(src, len, buf.data(), static_cast<utf8proc_ssize_t>(buf.size()), options);
  if (n > static_cast<utf8proc_ssize_t>(buf.size())) {
    buf.resize(static_cast<std::size_t>(n));
    n = utf8proc_decompose(src, len, buf.data(), n, options);
  }
  // Fails only on invalid UTF-8, which appendRune never writes; the text is then kept as it is.
  if (n < 0) return std::u32string(text);
  if ((options & UTF8PROC_COMPOSE) != 0) n = utf8proc_normalize_utf32(buf.data(), n, options);
  if (n < 0) return std::u32string(text);
  std::u32string result;
  result.reserve(static_cast<std::size_t>(n));
  for (utf8proc_ssize_t i = 0; i < n; ++i) result.push_back(out(buf[static_cast<std::size_t>(i)]));
  return result;
}

}  // namespace

bool isWhiteSpace(char32_t cp) {
  // PropList.txt's White_Space: fixed since Unicode 6.3 (utf8proc does not carry the property).
  switch (cp) {
    case 0x0009:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0020:
    case 0x0085:
    case 0x00A0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return cp >= 0x2000 && cp <= 0x200A;
  }
}

bool isNonspacingMark(char32_t cp) { return category(cp) == UTF8PROC_CATEGORY_MN; }

bool isGraphic(char32_t cp) {
  const utf8proc_category_t c = category(cp);
  return c >= UTF8PROC_CATEGORY_LU && c <= UTF8PROC_CATEGORY_SO;
}

char32_t toUpperSimple(char32_t cp) {
  // utf8proc upper-cases ß to ẞ (U+1E9E), which UnicodeData.txt does not.
  if (cp == 0x00DF) return cp;
  return out(utf8proc_toupper(in(cp)));
}

char32_t toLowerSimple(char32_t cp) { return out(utf8proc_tolower(in(cp))); }

char32_t foldSimple(char32_t cp) {
  const std::u32string full = foldFull(cp);
  if (full.size() == 1) return full[0];
  if (full.empty()) return cp;
  // A character whose full folding is several has a simple folding (status S) only when it is
  // not lower case itself (ẞ, the Greek title-case letters with prosgegrammeni): it is its
  // lower-case form, which folds fully to the same characters. Otherwise (ß, İ, ŉ) it is itself.
  const char32_t lower = toLowerSimple(cp);
  return lower != cp && foldFull(lower) == full ? lower : cp;
}

std::u32string decomposeCanonical(std::u32string_view text) {
  return normalize(text, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_DECOMPOSE));
}

std::u32string composeCanonical(std::u32string_view text) {
  return normalize(text, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
}

}  // namespace mirvale::base
