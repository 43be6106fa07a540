// Small calls whose form differs by platform (system_posix.cpp, system_win32.cpp).
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace mirvale::base {

// The broken-down local time of `t`; safe from any thread.
std::tm LocalTime(std::time_t t);

// Sets the process's environment variable `key` to `value` unless it is already set. Keys and
// values are UTF-8.
void SetEnvIfUnset(const std::string& key, const std::string& value);

// The characters that end a folder's name in a path: "/" on POSIX; "\\" and "/" on Windows.
std::string_view PathSeparators();

}  // namespace mirvale::base
