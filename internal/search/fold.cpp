#include "internal/search/fold.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace mirvale::search {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// The length of the well-formed UTF-8 sequence at the start of `s` (Unicode table 3-7) and its
// code point, or 0 when the first byte starts no such sequence.
std::size_t decodeOne(std::string_view s, char32_t& r) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = b(0);
  if (b0 < 0x80) {
    r = b0;
    return 1;
  }
  std::size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    n = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    n = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    n = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < n || b(1) < lo || b(1) > hi) return 0;
  char32_t cp = b0 & (0x7F >> n);
  cp = (cp << 6) | (b(1) & 0x3F);
  for (std::size_t i = 2; i < n; ++i) {
    if (b(i) < 0x80 || b(i) > 0xBF) return 0;
    cp = (cp << 6) | (b(i) & 0x3F);
  }
  r = cp;
  return n;
}

}  // namespace

bool isASCII(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

void appendRunes(std::string_view text, std::u32string& out) {
  while (!text.empty()) {
    char32_t r;
    std::size_t n = decodeOne(text, r);
    if (n == 0) {
      r = kReplacement;
      n = 1;
    }
    out.push_back(r);
    text.remove_prefix(n);
  }
}

std::u32string toRunes(std::string_view text) {
  std::u32string out;
  appendRunes(text, out);
  return out;
}

void appendUTF8(std::string& out, char32_t r) {
  if ((r >= 0xD800 && r <= 0xDFFF) || r > 0x10FFFF) r = kReplacement;
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (r >> 6)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (r >> 12)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (r >> 18)));
    out.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

std::string searchFold(std::string_view text) {
  // Decoded here rather than by ICU so that invalid bytes become U+FFFD exactly as the
  // distance counts them.
  icu::UnicodeString src;
  for (char32_t r : toRunes(text)) src.append(static_cast<UChar32>(r));

  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string();  // ICU's data is linked in; this does not happen.
  icu::UnicodeString decomposed = nfd->normalize(src, status);

  icu::UnicodeString kept;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
  }
  icu::UnicodeString composed = nfc->normalize(kept, status);

  std::string out;
  out.reserve(text.size());
  for (int32_t i = 0; i < composed.length();) {
    const UChar32 c = composed.char32At(i);
    i += U16_LENGTH(c);
    appendUTF8(out, static_cast<char32_t>(u_tolower(c)));
  }
  return out;
}

void searchFoldInto(std::string_view text, std::string& out) {
  if (!isASCII(text)) {
    out = searchFold(text);
    return;
  }
  // ASCII has no decomposition, no nonspacing mark and no composition; its simple lower-case
  // mapping is A-Z to a-z.
  out.assign(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

}  // namespace mirvale::search
