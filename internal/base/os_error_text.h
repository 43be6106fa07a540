// The operator's words for the common operating-system errors.
//
// Looked up by portable error condition, so that every platform's failures read alike: a POSIX
// errno is one directly, and a Windows error code becomes one through
// std::system_category().default_error_condition(). Texts are Portuguese without diacritics, as
// the program's own messages are. Pure functions, safe on any thread.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace mirvale::base {

// The text for `condition`, or empty when it is not one of the common ones (the caller then
// gives the platform's own text).
std::string_view PortugueseErrorText(std::errc condition);

// The text for errno `code`: PortugueseErrorText when it has one, else the platform's
// (strerror).
std::string ErrnoText(int code);

}  // namespace mirvale::base
