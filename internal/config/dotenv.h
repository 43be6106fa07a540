// The .env reader: parses a file of KEY=value assignments and adds them to the process
// environment without overriding variables that are already set.
//
// Syntax, in short: CR LF is read as LF; blank lines and lines whose first non-blank character is
// "#" are skipped; a statement is [export <blanks>] KEY (= or :) VALUE. Keys are letters, digits
// (judged byte by byte as Latin-1), "_", "." and blanks. Unquoted values end at the line end
// (LF or a lone CR), lose an inline " #comment" and surrounding blanks, and keep backslashes.
// '...' values are literal and may span lines. "..." values are the same, then \n and \r become
// LF and CR and a backslash before any other character but "$" is dropped. Unquoted and
// double-quoted values replace $NAME and ${NAME} (NAME of A-Z, 0-9, _) by what an earlier
// statement of the same file assigned (nothing when none did); "\$" keeps a literal "$".
//
// A blank is a space, tab, vertical tab, form feed, carriage return, U+0085 or U+00A0 (also the
// single bytes 0x85 and 0xA0 when they are not part of a UTF-8 character).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/error.h"

namespace mirvale::config {

// Assignments in the order their keys first appear; a later assignment of a key replaced the
// value of the earlier one in place.
using EnvAssignments = std::vector<std::pair<std::string, std::string>>;

// The most characters of the file's text that an error quotes.
inline constexpr std::size_t kMaxQuotedChars = 80;
// The largest .env read (a real one holds a few lines); a larger file is refused unread.
inline constexpr std::size_t kMaxDotenvBytes = 64 * 1024;
// The longest value once its references are replaced, and the most bytes of all values
// together: references can double a value at each line, so a small file could otherwise ask
// for gigabytes.
inline constexpr std::size_t kMaxValueBytes = 64 * 1024;
inline constexpr std::size_t kMaxValuesBytes = 1024 * 1024;

// Which keys may be applied (config::IsOwnKey for the program).
using KeyFilter = bool (*)(std::string_view key);

// Parses the text of a .env file. Touches nothing outside; safe to call from any thread.
// Errors (the whole text is rejected); they quote no more than the faulty line, cut to
// kMaxQuotedChars characters, since the lines after it may hold secrets:
//   unexpected character "<c>" in variable name near "<the bad key's line from the key on>"
//   unterminated quoted value <value up to its line end>
//   zero length string
//   value of "<key>" longer than 65536 bytes          (once its references are replaced)
//   values longer than 1048576 bytes in all
std::expected<EnvAssignments, base::Error> parseDotenv(std::string_view text);

// Sets each assignment whose key `allowed` accepts in the process environment unless a variable
// of that name already exists (even with an empty value). Assignments that cannot be set (empty
// key, NUL in the value) are skipped. Returns the keys that `allowed` refused, in order. Not
// thread-safe: the environment is process-wide.
std::vector<std::string> applyDotenv(const EnvAssignments& assignments, KeyFilter allowed);

// Reads, parses and applies `path` as applyDotenv does, giving the keys it refused; nothing is
// applied when reading or parsing fails. Only a regular file of at most kMaxDotenvBytes is read
// (base::ReadRegularFile): a FIFO or a device in its place is an error, never a hang.
std::expected<std::vector<std::string>, base::Error> loadDotenv(const std::string& path,
                                                                KeyFilter allowed);

}  // namespace mirvale::config
