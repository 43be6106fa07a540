// Unicode helpers over ICU (see text.h). ASCII texts take short paths that give the same results.
#include "internal/domain/text.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

namespace mirvale::domain {
namespace {

UChar32 toICU(char32_t cp) { return static_cast<UChar32>(cp); }
char32_t fromICU(UChar32 cp) { return static_cast<char32_t>(cp); }

template <class Map>
std::string mapRunes(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(static_cast<char>(map(b)));
      ++i;
      continue;
    }
    DecodedRune r = decodeRune(text, i);
    appendRune(out, fromICU(map(toICU(r.cp))));
    i += r.len;
  }
  return out;
}

}  // namespace

std::string_view trimSpace(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    DecodedRune r = decodeRune(text, start);
    if (!u_isUWhiteSpace(toICU(r.cp))) break;
    start += r.len;
  }
  std::size_t end = start;
  for (std::size_t i = start; i < text.size();) {
    DecodedRune r = decodeRune(text, i);
    i += r.len;
    if (!u_isUWhiteSpace(toICU(r.cp))) end = i;
  }
  return text.substr(start, end - start);
}

std::string toUpperSimple(std::string_view text) {
  return mapRunes(text, [](UChar32 c) { return u_toupper(c); });
}

std::string toLowerSimple(std::string_view text) {
  return mapRunes(text, [](UChar32 c) { return u_tolower(c); });
}

bool equalFold(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    DecodedRune ra = decodeRune(a, i);
    DecodedRune rb = decodeRune(b, j);
    if (ra.cp != rb.cp &&
        u_foldCase(toICU(ra.cp), U_FOLD_CASE_DEFAULT) != u_foldCase(toICU(rb.cp), U_FOLD_CASE_DEFAULT)) {
      return false;
    }
    i += ra.len;
    j += rb.len;
  }
  return i == a.size() && j == b.size();
}

std::u32string decomposeNFD(std::string_view text) {
  icu::UnicodeString src;
  for (std::size_t i = 0; i < text.size();) {
    DecodedRune r = decodeRune(text, i);
    src.append(toICU(r.cp));
    i += r.len;
  }
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString decomposed;
  if (U_SUCCESS(status)) decomposed = nfd->normalize(src, status);
  // ICU fails only when its data is missing; the text is then used as it is.
  if (U_FAILURE(status)) decomposed = src;

  std::u32string out;
  out.reserve(static_cast<std::size_t>(decomposed.length()));
  const char16_t* units = decomposed.getBuffer();
  const int32_t n = decomposed.length();
  for (int32_t k = 0; k < n; ++k) {
    // The source came from well-formed UTF-8, so every lead surrogate has its trail.
    const char16_t u = units[k];
    if (U16_IS_LEAD(u) && k + 1 < n && U16_IS_TRAIL(units[k + 1])) {
      out.push_back(0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                    (static_cast<char32_t>(units[k + 1]) - 0xDC00));
      ++k;
    } else {
      out.push_back(u);
    }
  }
  return out;
}

}  // namespace mirvale::domain
