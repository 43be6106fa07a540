// NormalizeCity and Slug: the catalogue's and the service's view of a city name.
#include "internal/domain/normalize.h"

#include "internal/base/ascii.h"
#include "internal/base/unicode.h"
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
    if (base::isNonspacingMark(c)) continue;
    appendRune(out, base::toUpperSimple(c));
  }
  return out;
}

std::string Slug(std::string_view city) {
  std::string slug = NormalizeCity(city);
  for (char& c : slug) c = c == ' ' ? '-' : base::AsciiToLower(c);
  return slug;
}

}  // namespace mirvale::domain
