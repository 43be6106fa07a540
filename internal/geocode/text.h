// Small text helpers of the geocoding client: ASCII case-insensitive comparison and URL query
// escaping. Unicode trimming is domain::trimSpace and quoting is base::Quote.
//
// Internal to the geocoder: included by its implementation, its tests and its fuzz target. Pure
// functions, callable from any thread.
#pragma once

#include <string>
#include <string_view>

#include "internal/domain/text.h"

namespace mirvale::geocode {

// Unicode white space (the White_Space property) off both ends; bad bytes are never white space.
using domain::trimSpace;

// Whether `a` and `b` are equal when ASCII letters are compared without regard to case.
bool equalFoldASCII(std::string_view a, std::string_view b);

// `s` escaped as a URL query component, byte by byte: A-Z, a-z, 0-9 and "-._~" stay, the space
// becomes "+", every other byte becomes "%" and two upper-case hexadecimal digits.
std::string queryEscape(std::string_view s);

}  // namespace mirvale::geocode
