#include "internal/search/fold.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "internal/base/ascii.h"
#include "internal/domain/text.h"

namespace mirvale::search {
namespace {

struct normalizers {
  const icu::Normalizer2* nfd = nullptr;
  const icu::Normalizer2* nfc = nullptr;
};

// Looked up once; ICU keeps its instances for the life of the process. Null when ICU's data is
// missing, in which case texts are taken as they are.
const normalizers& icuNormalizers() {
  static const normalizers n = [] {
    normalizers found;
    UErrorCode status = U_ZERO_ERROR;
    found.nfd = icu::Normalizer2::getNFDInstance(status);
    found.nfc = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? found : normalizers{};
  }();
  return n;
}

icu::UnicodeString normalized(const icu::Normalizer2* form, const icu::UnicodeString& text) {
  if (form == nullptr) return text;
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out = form->normalize(text, status);
  return U_SUCCESS(status) ? out : text;
}

}  // namespace

void appendRunes(std::string_view text, std::u32string& out) {
  for (std::size_t i = 0; i < text.size();) {
    const domain::DecodedRune r = domain::decodeRune(text, i);
    out.push_back(r.cp);
    i += r.len;
  }
}

std::u32string toRunes(std::string_view text) {
  std::u32string out;
  appendRunes(text, out);
  return out;
}

std::string searchFold(std::string_view text) {
  // Decoded here rather than by ICU so that invalid bytes become U+FFFD exactly as the
  // distance counts them (one per bad byte).
  icu::UnicodeString src;
  for (char32_t r : toRunes(text)) src.append(static_cast<UChar32>(r));

  const normalizers& n = icuNormalizers();
  const icu::UnicodeString decomposed = normalized(n.nfd, src);

  icu::UnicodeString kept;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    i += U16_LENGTH(c);
    if (u_charType(c) != U_NON_SPACING_MARK) kept.append(c);
  }
  const icu::UnicodeString composed = normalized(n.nfc, kept);

  std::string out;
  out.reserve(text.size());
  for (int32_t i = 0; i < composed.length();) {
    const UChar32 c = composed.char32At(i);
    i += U16_LENGTH(c);
    domain::appendRune(out, static_cast<char32_t>(u_tolower(c)));
  }
  return out;
}

void searchFoldInto(std::string_view text, std::string& out) {
  if (!domain::isASCII(text)) {
    out = searchFold(text);
    return;
  }
  // ASCII has no decomposition, no nonspacing mark and no composition; its simple lower-case
  // mapping is A-Z to a-z.
  out.assign(text);
  for (char& c : out) c = base::AsciiToLower(c);
}

}  // namespace mirvale::search
