// Quoting of texts inside error messages: the double-quoted, backslash-escaped form every module
// uses to show a user's or a server's text unambiguously.
#pragma once

#include <string>
#include <string_view>

namespace mirvale::base {

// `s` in double quotes: \a \b \f \n \r \t \v \\ \" for those characters, printable UTF-8 kept
// as it is (letters, marks, numbers, punctuation, symbols and the ASCII space), other control
// and format characters as \xNN (below U+0080 and DEL), \uNNNN or \UNNNNNNNN, and each byte
// that is not part of valid UTF-8 as \xNN. Hex digits are lower case.
std::string Quote(std::string_view s);

// The character whose code is `byte` in Latin-1, as UTF-8 (0xBB gives "»").
std::string Latin1Char(unsigned char byte);

}  // namespace mirvale::base
