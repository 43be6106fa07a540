// ASCII-only text helpers, independent of the C locale (std::tolower follows setlocale, and
// protocol tokens such as header names, tag names and file extensions must not).
//
// Only the 26 ASCII letters change case; every other byte, including UTF-8 sequences, is left as
// it is. Pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace mirvale::base {

constexpr char AsciiToLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiToUpper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// `s` with its ASCII letters lowered.
std::string AsciiStrToLower(std::string_view s);

// Whether `a` and `b` are equal once their ASCII letters are lowered.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// Whether `text` begins with `prefix`, comparing as EqualsIgnoreCase does.
bool StartsWithIgnoreCase(std::string_view text, std::string_view prefix);

// `s` without the spaces and tabs at either end: what HTTP calls optional white space. The
// view points into `s`.
std::string_view StripAsciiBlanks(std::string_view s);

}  // namespace mirvale::base
