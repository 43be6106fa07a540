// NormalizeCity and Slug: the catalogue's and the service's view of a city name.
#include "internal/domain/normalize.h"

#include <unicode/uchar.h>

#include "internal/base/ascii.h"
#include "internal/domain/text.h"

namespace mirvale::domain {

std::string NormalizeCity(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // ASCII has no decomposition and no nonspacing mark, and its simple upper-case mapping is A-Z.
  if (isASCII(text)) {
    for (char c : text) out.push_back(base::AsciiToUpper(c));
    return out;
  }
  for (char32_t c : decomposeNFD(text)) {
    const auto cp = static_cast<UChar32>(c);
    if (u_charType(cp) == U_NON_SPACING_MARK) continue;
    appendRune(out, static_cast<char32_t>(u_toupper(cp)));
  }
  return out;
}

std::string Slug(std::string_view city) {
  std::string slug = NormalizeCity(city);
  for (char& c : slug) c = c == ' ' ? '-' : base::AsciiToLower(c);
  return slug;
}

}  // namespace mirvale::domain
