#include "internal/search/fold.h"

#include "internal/base/ascii.h"
#include "internal/base/unicode.h"
#include "internal/domain/text.h"

namespace mirvale::search {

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
  // Decoded here so that invalid bytes become U+FFFD exactly as the distance counts them (one
  // per bad byte).
  const std::u32string decomposed = base::decomposeCanonical(toRunes(text));
  std::u32string kept;
  kept.reserve(decomposed.size());
  for (char32_t c : decomposed) {
    if (!base::isNonspacingMark(c)) kept.push_back(c);
  }
  std::string out;
  out.reserve(text.size());
  for (char32_t c : base::composeCanonical(kept)) domain::appendRune(out, base::toLowerSimple(c));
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
