// Reading the Retry-After header of an HTTP answer into a wait.
//
// Internal to the geocoder: included by its implementation, its tests and its fuzz target. Pure
// functions, callable from any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace mirvale::geocode {

// Longest wait a Retry-After value can ask for. Larger values are cut to it: it is already far
// beyond any caller's deadline, and it keeps "now + wait" within the clock's range.
inline constexpr std::chrono::seconds kMaxRetryAfter{100LL * 365 * 24 * 3600};

// The wait that a Retry-After value asks for, measured from `now`: a decimal count of seconds
// (optional sign, within the signed 64-bit range) or an HTTP date in GMT (IMF-fixdate, RFC 850
// with a two-digit year, asctime). Zero for an empty or unreadable value, a count that is not
// above zero and a date that is not in the future.
std::chrono::nanoseconds parseRetryAfter(std::string_view value,
                                         std::chrono::system_clock::time_point now);

// The moment an HTTP date names, trying IMF-fixdate, then RFC 850 (years 69-99 are 19xx,
// 00-68 are 20xx), then asctime; nothing when none fits exactly.
std::optional<std::chrono::sys_seconds> parseHTTPDate(std::string_view value);

}  // namespace mirvale::geocode
