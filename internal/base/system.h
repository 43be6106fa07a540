// Small calls whose form differs by platform (system_posix.cpp, system_win32.cpp).
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace mirvale::base {

// The broken-down local time of `t`; safe from any thread.
std::tm LocalTime(std::time_t t);

// The process's environment variable `key`, or nullopt when it is not set (an empty value is
// set). Keys and values are UTF-8: on Windows they are read wide, so no character is lost to the
// ANSI code page.
std::optional<std::string> GetEnv(const std::string& key);

// Sets the process's environment variable `key` to `value` unless it is already set (an empty
// value included). Keys and values are UTF-8.
void SetEnvIfUnset(const std::string& key, const std::string& value);

// The characters that end a folder's name in a path: "/" on POSIX; "\\" and "/" on Windows.
std::string_view PathSeparators();

}  // namespace mirvale::base
