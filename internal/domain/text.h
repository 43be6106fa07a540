// UTF-8 and Unicode helpers behind the name rules: decoding with U+FFFD for bad bytes (the base
// decoder, under the names the rules use here), trimming by the White_Space property, simple case
// mappings, simple case folding and NFD.
//
// Every byte that does not begin a well-formed UTF-8 sequence (overlong forms, encoded
// surrogates, values above U+10FFFF, truncated sequences) decodes as one U+FFFD and advances one
// byte, so a bad sequence of n bytes gives n replacement characters wherever texts are decoded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/base/utf8.h"

namespace mirvale::domain {

using base::appendRune;
using base::decodeRune;
using base::DecodedRune;
using base::isASCII;
using base::kReplacementChar;

// text without the White_Space characters at both ends (a view into text).
std::string_view trimSpace(std::string_view text);
// Simple (one-to-one) case mappings of every character; bad bytes become U+FFFD.
std::string toUpperSimple(std::string_view text);
std::string toLowerSimple(std::string_view text);
// Equality under simple case folding.
bool equalFold(std::string_view a, std::string_view b);
// The canonical decomposition (NFD) of text as code points; bad bytes become U+FFFD first.
std::u32string decomposeNFD(std::string_view text);

}  // namespace mirvale::domain
