// Quoting of outside texts (a file's fields, a user's words, a server's answer, a setting): the
// double-quoted, backslash-escaped form every module uses to show them unambiguously, and the
// forms built on it for each kind of output, so that no outside text reaches a terminal, the log
// or a JSON document with a character that could drive a terminal, forge a line or hide what it
// is. Plain output (a terminal line, the log, the activity log) uses Shown; a JSON document is
// passed through JsonPrintable; a sink that must hold one line whatever it is given uses OneLine.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mirvale::base {

// `s` in double quotes: \a \b \f \n \r \t \v \\ \" for those characters, printable UTF-8 kept
// as it is (letters, marks, numbers, punctuation, symbols and the ASCII space), other control
// and format characters as \xNN (below U+0080 and DEL), \uNNNN or \UNNNNNNNN, and each byte
// that is not part of valid UTF-8 as \xNN. Hex digits are lower case.
std::string Quote(std::string_view s);

// Quote of at most `maxChars` characters of `s` (an invalid byte counts as one), followed by
// "..." after the closing quote when `s` was longer: for texts of any size inside one line.
std::string QuoteCut(std::string_view s, std::size_t maxChars);

// True when Quote would change `s` beyond adding the quotes: a control or format character, a
// character that is not printable, a backslash, a double quote or bytes that are not UTF-8. No
// city, UF, type or ordinary file name has any of them.
bool NeedsQuoting(std::string_view s);

// `s` itself when it needs no quoting, else Quote(s): outside text in plain output.
std::string Shown(std::string_view s);

// `s` with each character that Quote escapes for not being printable written as Quote writes it
// ("\n" for a line feed), everything else (quotes and backslashes included) as it is: a
// message as one line, for a sink that must never pass on a control character.
std::string OneLine(std::string_view s);

// A JSON text (valid UTF-8, as a JSON writer gives it) with every character that Quote escapes
// for not being printable written as a \u escape (a pair of them above U+FFFF). Such characters
// only occur inside strings, where the escape means the same character to a JSON reader, but
// none of them reaches a terminal raw.
std::string JsonPrintable(std::string json);

// The character whose code is `byte` in Latin-1, as UTF-8 (0xBB gives "»").
std::string Latin1Char(unsigned char byte);

}  // namespace mirvale::base
