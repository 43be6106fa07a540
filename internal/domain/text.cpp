// Unicode helpers over the base character data (see text.h). ASCII texts take short paths that
// give the same results.
#include "internal/domain/text.h"

#include "internal/base/unicode.h"

namespace mirvale::domain {
namespace {

// Applies a per-code-point mapping and re-encodes the result. An ASCII byte skips decoding and is
// written back as a single byte. Any other byte goes through decodeRune, which yields U+FFFD and
// length 1 for a bad byte, so each bad byte becomes one replacement character.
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
    appendRune(out, map(r.cp));
    i += r.len;
  }
  return out;
}

}  // namespace

std::string_view trimSpace(std::string_view text) {
  std::size_t start = 0;
  while (start < text.size()) {
    DecodedRune r = decodeRune(text, start);
    if (!base::isWhiteSpace(r.cp)) break;
    start += r.len;
  }
  // end starts at start, so an all-white-space text gives an empty view. It moves past each
  // non-white-space character, which leaves trailing white space out. The result views the
  // original bytes, so a bad byte stays as it was.
  std::size_t end = start;
  for (std::size_t i = start; i < text.size();) {
    DecodedRune r = decodeRune(text, i);
    i += r.len;
    if (!base::isWhiteSpace(r.cp)) end = i;
  }
  return text.substr(start, end - start);
}

std::string toUpperSimple(std::string_view text) {
  return mapRunes(text, [](char32_t c) { return base::toUpperSimple(c); });
}

std::string toLowerSimple(std::string_view text) {
  return mapRunes(text, [](char32_t c) { return base::toLowerSimple(c); });
}

bool equalFold(std::string_view a, std::string_view b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    DecodedRune ra = decodeRune(a, i);
    DecodedRune rb = decodeRune(b, j);
    // Equal code points skip the fold lookup. Folding maps one code point to one, so "ß" never
    // equals "ss".
    if (ra.cp != rb.cp && base::foldSimple(ra.cp) != base::foldSimple(rb.cp)) return false;
    i += ra.len;
    j += rb.len;
  }
  return i == a.size() && j == b.size();
}

std::u32string decomposeNFD(std::string_view text) {
  std::u32string runes;
  // The byte count is an upper bound on the number of code points.
  runes.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    DecodedRune r = decodeRune(text, i);
    runes.push_back(r.cp);
    i += r.len;
  }
  return base::decomposeCanonical(runes);
}

}  // namespace mirvale::domain
