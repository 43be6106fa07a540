// Lexical cleaning of file paths (no file-system access), for the configured parameter-file path.
//
// Both forms: runs of separators collapse into one, "." elements go, ".." removes the element
// before it (leading ".." of a relative path stay; ".." right after a root is dropped), a
// trailing separator goes, and an empty result becomes ".".
#pragma once

#include <string>
#include <string_view>

namespace mirvale::config {

// Windows rules. Absolute: a drive letter, a colon and a separator ("C:\x", "C:/x"), or two
// separators ("\\srv\share\x"). "C:x", "\x" and "x\y" are relative.
bool isWindowsAbs(std::string_view path);

// Windows rules for a path that isWindowsAbs rejects: "/" becomes "\", a leading drive prefix
// ("C:") stays, and two guards keep a relative result from reading as something else: ".\" goes
// in front when there is no drive prefix and the first element holds a colon ("a/../c:" gives
// ".\c:"), and "\." goes in front of a result beginning "\??\".
std::string cleanWindowsPath(std::string_view path);

// POSIX rules: "/" is the only separator; a leading "/" is the root.
bool isPosixAbs(std::string_view path);
std::string cleanPosixPath(std::string_view path);

}  // namespace mirvale::config
