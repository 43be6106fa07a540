// Small text helpers of the geocoding client: URL query escaping. Unicode trimming is
// domain::trimSpace, ASCII case-insensitive comparison base::EqualsIgnoreCase and quoting
// base::Quote.
//
// Internal to the geocoder: included by its implementation, its tests and its fuzz target. Pure
// functions, callable from any thread.
#pragma once

#include <string>
#include <string_view>

#include "internal/base/ascii.h"
#include "internal/domain/text.h"

namespace mirvale::geocode {

// Unicode white space (the White_Space property) off both ends; bad bytes are never white space.
using domain::trimSpace;

// `s` escaped as a URL query component, byte by byte: A-Z, a-z, 0-9 and "-._~" stay, the space
// becomes "+", every other byte becomes "%" and two upper-case hexadecimal digits.
std::string queryEscape(std::string_view s);

}  // namespace mirvale::geocode
