// The one way the program opens a file it writes or appends to, and a file it reads whole.
//
// A file in the working directory may have been planted by someone else: a symbolic link to a
// file of the operator's (the log file pointing at ~/.ssh/authorized_keys), a FIFO that hangs
// the open, a device that never ends. A file opened for writing therefore never follows a final
// symbolic link, is opened without blocking and must be a regular file; a file read whole must
// be a regular file too (a final symbolic link to one is followed) and no larger than its
// reader's limit, checked before it is read and again while it is read.
//
// Every error reads like the platform's path errors ("open mirvale.log: symbolic link refused")
// and carries the errno where the system gave one. Callable from any thread. The opens are
// POSIX calls (open_file_posix.cpp); the errors are shared by every platform (open_file.cpp).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace mirvale::base {

// "open <path>: not a regular file" wraps it: a FIFO, a device or a socket.
extern const Error ErrNotRegularFile;  // "not a regular file"
// "open <path>: symbolic link refused" wraps it.
extern const Error ErrSymlinkRefused;  // "symbolic link refused"
// "read <path>: file too large: more than N bytes" wraps it (TooLarge).
extern const Error ErrFileTooLarge;  // "file too large"

// "<context>: file too large: more than <limit> bytes", wrapping ErrFileTooLarge.
Error TooLarge(std::string_view context, std::size_t limit);

// An open descriptor (close-on-exec, blocking again once open) and what fstat said of it.
struct OpenedFile {
  int fd = -1;
  struct stat st {};
};

// Opens `path` for writing with `flags` (O_WRONLY or O_RDWR, with O_APPEND, O_CREAT, O_EXCL as
// wanted) and, when it is created, permission bits `mode` before the umask. A final symbolic link
// is refused (ErrSymlinkRefused), a directory is EISDIR, anything else that is not a regular file
// is refused (ErrNotRegularFile). The caller closes the descriptor.
std::expected<OpenedFile, Error> OpenForWriting(const std::string& path, int flags, mode_t mode);

// Opens `path` for reading (a final symbolic link followed): a directory is PathError("read",
// path, EISDIR), anything else that is not a regular file ErrNotRegularFile; absence is ENOENT.
// The caller closes the descriptor.
std::expected<OpenedFile, Error> OpenForReading(const std::string& path);

// The bytes of the regular file at `path` (errors as OpenForReading's), refused with
// ErrFileTooLarge, before it is read, when it holds more than `limit` bytes, and while it is
// read when it grows past them.
std::expected<std::string, Error> ReadRegularFile(const std::string& path, std::size_t limit);

}  // namespace mirvale::base
