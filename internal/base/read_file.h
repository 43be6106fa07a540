// Reading a whole file into memory, with the platform's path errors.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace mirvale::base {

// The bytes of the file at `path`. Errors: PathError("open", path, errno) when it cannot be
// opened, PathError("read", path, errno) when reading fails (a directory: EISDIR).
std::expected<std::string, Error> ReadFile(const std::string& path);

// Everything left to read from the open descriptor `fd` (standard input, a pipe), which stays
// open. Errors: PathError("read", name, errno).
std::expected<std::string, Error> ReadAll(int fd, std::string_view name);

// A descriptor reading `path` from its start, whatever it is (a pipe such as `<(command)`
// included), binary and not inherited by children. Errors: PathError("open", path, errno), a
// directory EISDIR. The caller closes it.
std::expected<int, Error> OpenToRead(const std::string& path);

}  // namespace mirvale::base
