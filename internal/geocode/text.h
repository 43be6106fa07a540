// Small text helpers of the geocoding client: Unicode trimming, URL query escaping and the
// double-quoted form used in transport error texts.
#pragma once

#include <string>
#include <string_view>

namespace mirvale::geocode {

// `s` without the Unicode white space (the White_Space property) at both ends. Bytes that are
// not valid UTF-8 are never white space.
std::string_view trimSpace(std::string_view s);

// Whether `a` and `b` are equal when ASCII letters are compared without regard to case.
bool equalFoldASCII(std::string_view a, std::string_view b);

// `s` escaped as a URL query component, byte by byte: A-Z, a-z, 0-9 and "-._~" stay, the space
// becomes "+", every other byte becomes "%" and two upper-case hexadecimal digits.
std::string queryEscape(std::string_view s);

// `s` in double quotes with backslash escapes for quotes, backslashes, control characters and
// bytes that are not valid UTF-8; printable characters stay as they are.
std::string quote(std::string_view s);

}  // namespace mirvale::geocode
