// Reading the search service's 200 answer: a JSON array of results, of which the first one's
// "lat" and "lon" (decimal numbers held in JSON strings) are used.
//
// Internal to the geocoder: included by its implementation, its tests and its fuzz target. Pure
// functions, callable from any thread.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/geocode/client.h"

namespace mirvale::geocode {

// The coordinates of the first result in `body`. Errors: ErrNotFound itself for an empty array
// or null; "%w: %v" over ErrInvalidResponse when the body is not a JSON array of objects whose
// "lat"/"lon" members (names compared without regard to case) are strings; "%w: lat invalida: %v"
// or "%w: lon invalido: %v" over ErrInvalidResponse when the trimmed text is not a number.
// A pure function of its input.
std::expected<Coordinates, base::Error> decodeAnswer(std::string_view body);

// `text` as a 64-bit floating-point number (an optional sign, then what std::from_chars reads
// in its general format, to the last byte). The error text names the input and says whether
// its syntax is invalid or its value out of range.
std::expected<double, std::string> parseFloat(std::string_view text);

}  // namespace mirvale::geocode
