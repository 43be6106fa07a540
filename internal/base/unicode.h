// The Unicode character data the name rules, the search fold and quoting need: properties,
// simple (one-to-one) case mappings and the canonical normalization forms, over utf8proc.
//
// The answers are those of the Unicode Character Database's simple mappings, the White_Space
// property and the general category, so they match what ICU gives at the same Unicode version.
// Every function takes Unicode scalar values (no surrogates); unassigned code points map to
// themselves and have no property.
#pragma once

#include <string>
#include <string_view>

namespace mirvale::base {

// The White_Space property.
bool isWhiteSpace(char32_t cp);
// General category Mn (nonspacing mark); Mc and Me are not.
bool isNonspacingMark(char32_t cp);
// A letter, mark, number, punctuation or symbol (general categories L, M, N, P, S).
bool isGraphic(char32_t cp);

// The simple case mappings of UnicodeData.txt: ß has no simple upper case and stays ß.
char32_t toUpperSimple(char32_t cp);
char32_t toLowerSimple(char32_t cp);
// Simple case folding (CaseFolding.txt statuses C and S): ß and İ fold to themselves.
char32_t foldSimple(char32_t cp);

// The canonical decomposition (NFD) and canonical composition (NFC) of a code-point sequence.
std::u32string decomposeCanonical(std::u32string_view text);
std::u32string composeCanonical(std::u32string_view text);

}  // namespace mirvale::base
