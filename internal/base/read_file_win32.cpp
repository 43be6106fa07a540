/*
 * Reads on Windows. ReadFile drives the Win32 file API directly with a 64 KiB buffer. OpenToRead
 * wraps a Win32 handle as a C runtime descriptor, and ReadAll drains such a descriptor with _read.
 * Paths pass through Widen for the wide CreateFileW, and failures become path errors named by
 * their step.
 */
#include "internal/base/read_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "internal/base/win32.h"

namespace mirvale::base {

std::expected<std::string, Error> ReadAll(int fd, std::string_view name) {
  std::string data;
  char buf[16384];
  for (;;) {
    // _read returns an int count: 0 is end of input, and a negative value sets errno, which is
    // retried only for EINTR.
    const int n = ::_read(fd, buf, sizeof buf);
    if (n > 0) {
      data.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return data;
    } else if (errno != EINTR) {
      return std::unexpected(PathError("read", name, errno));
    }
  }
}

std::expected<std::string, Error> ReadFile(const std::string& path) {
  // Shared for reading, writing and deletion: a reader must never stop a writer from replacing
  // the file.
  const HANDLE h = CreateFileW(
      Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE)
    return std::unexpected(Win32PathError("open", path, GetLastError()));
  std::string data;
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    // A read that succeeds with zero bytes marks end of file; the handle is closed on every exit
    // path.
    if (!::ReadFile(h, buf, sizeof buf, &got, nullptr)) {
      const DWORD code = GetLastError();
      CloseHandle(h);
      return std::unexpected(Win32PathError("read", path, code));
    }
    if (got == 0) break;
    data.append(buf, got);
  }
  CloseHandle(h);
  return data;
}

std::expected<int, Error> OpenToRead(const std::string& path) {
  const std::wstring wide = Widen(path);
  const HANDLE h = CreateFileW(
      wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // A folder cannot be opened without backup semantics: it is refused as access denied.
    const DWORD attrs = GetFileAttributesW(wide.c_str());
    // That case maps to EISDIR, matching the POSIX error for a directory; any other failure keeps
    // its Win32 code.
    if (code == ERROR_ACCESS_DENIED && attrs != INVALID_FILE_ATTRIBUTES &&
        (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return std::unexpected(PathError("open", path, EISDIR));
    }
    return std::unexpected(Win32PathError("open", path, code));
  }
  // On success the descriptor owns the handle, and closing the descriptor closes it; the handle is
  // closed here only if the wrap fails.
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_RDONLY | _O_BINARY);
  if (fd < 0) {
    const int code = errno;
    CloseHandle(h);
    return std::unexpected(PathError("open", path, code));
  }
  return fd;
}

}  // namespace mirvale::base
