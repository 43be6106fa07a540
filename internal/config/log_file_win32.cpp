/*
 * Implements the log file's operations on Windows over C runtime descriptors. Each function that
 * needs the system handle gets it from the descriptor through handleOf, and paths are widened for
 * the wide-character API. SameFile compares the volume serial number and file index of the open
 * descriptor with those of a fresh open of the path, which tells whether the path still names the
 * open file once another process has rotated it.
 */
#include "internal/config/log_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "internal/base/open_file.h"
#include "internal/base/win32.h"

namespace mirvale::config::logfile {

namespace {

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

bool identity(HANDLE h, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileInformationByHandle(h, &info) != 0;
}

}  // namespace

std::expected<int, base::Error> OpenAppend(const std::string& path) {
  // Append-only, shared for deletion so that another process may rotate the file while this one
  // holds it; a link planted in the log's place, or a device name, is refused.
  auto opened = base::OpenForWriting(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (!opened) return std::unexpected(opened.error());
  return opened->fd;
}

void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // _write takes an unsigned count, so data goes in chunks of at most 2^30 bytes; a short write
    // removes only what was written, and the loop goes on.
    const unsigned chunk =
        data.size() > (1u << 30) ? (1u << 30) : static_cast<unsigned>(data.size());
    const int n = ::_write(fd, data.data(), chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing log destination
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Close(int fd) { (void)::_close(fd); }

std::int64_t OpenSize(int fd) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handleOf(fd), &size)) return -1;
  return size.QuadPart;
}

std::int64_t RegularFileSize(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(base::Widen(path).c_str(), GetFileExInfoStandard, &data)) return -1;
  // Directories and devices give -1, as a missing path does.
  if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0) return -1;
  // The size comes as two 32-bit halves, joined high half first.
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) |
                                   data.nFileSizeLow);
}

bool SameFile(int fd, const std::string& path) {
  // Access 0 asks only for metadata; full sharing keeps this open from clashing with the log's own
  // descriptor or a rename, and backup semantics lets a directory be opened too.
  const HANDLE named = CreateFileW(base::Widen(path).c_str(), 0,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (named == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  const bool same = identity(handleOf(fd), a) && identity(named, b) &&
                    a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                    a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(named);
  return same;
}

bool Replace(const std::string& from, const std::string& to) {
  if (MoveFileExW(base::Widen(from).c_str(), base::Widen(to).c_str(), MOVEFILE_REPLACE_EXISTING) !=
      0) {
    return true;
  }
  // The Win32 error is turned into errno, so callers read the failure the same way as after the
  // POSIX rename.
  errno = base::ErrnoFromWin32(GetLastError());
  return false;
}

}  // namespace mirvale::config::logfile
