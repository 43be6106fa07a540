// The log file's system calls, one file per platform (log_file_posix.cpp, log_file_win32.cpp).
// Descriptors are the C runtime's on both; standard error is descriptor 2.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace mirvale::config::logfile {

inline constexpr int kStandardError = 2;

// Opens `path` for appending, creating it (0666 before the umask); not inherited by child
// processes, and on Windows shared for reading, writing and renaming. On POSIX it is opened as
// base::OpenForWriting opens every file the program writes: never through a final symbolic link,
// never a FIFO or a device.
std::expected<int, base::Error> OpenAppend(const std::string& path);
// Writes all of `data`, retrying short writes; a failing destination is given up silently.
void WriteAll(int fd, std::string_view data);
void Close(int fd);
// The size of the open file (its end, writes of other processes included); -1 when unknown.
std::int64_t OpenSize(int fd);
// The size of the regular file at `path`; -1 when there is none (or it is not a regular file; a
// symbolic link is not followed).
std::int64_t RegularFileSize(const std::string& path);
// Whether `path` still names the open file.
bool SameFile(int fd, const std::string& path);
// Moves `from` over `to`, replacing it; false with errno set when it cannot.
bool Replace(const std::string& from, const std::string& to);

}  // namespace mirvale::config::logfile
