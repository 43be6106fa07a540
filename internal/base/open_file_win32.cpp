// The Windows opens of open_file.h: CreateFileW, then a C runtime descriptor over the handle.
#include "internal/base/open_file.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdint>

#include "internal/base/win32.h"

namespace mirvale::base {

namespace {

DWORD accessFor(int flags) {
  const int mode = flags & (O_RDONLY | O_WRONLY | O_RDWR);
  // Append-only access: every write lands at the end, whoever else appends.
  if ((flags & O_APPEND) != 0) {
    DWORD access = FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
    if (mode == O_RDWR) access |= GENERIC_READ;
    return access;
  }
  if (mode == O_WRONLY) return GENERIC_WRITE | FILE_READ_ATTRIBUTES;
  if (mode == O_RDWR) return GENERIC_READ | GENERIC_WRITE;
  return GENERIC_READ;
}

DWORD dispositionFor(int flags) {
  const bool create = (flags & O_CREAT) != 0;
  const bool trunc = (flags & O_TRUNC) != 0;
  if (create && (flags & O_EXCL) != 0) return CREATE_NEW;
  if (create) return trunc ? CREATE_ALWAYS : OPEN_ALWAYS;
  return trunc ? TRUNCATE_EXISTING : OPEN_EXISTING;
}

bool isDirectory(const std::wstring& wide) {
  const DWORD attrs = GetFileAttributesW(wide.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The reparse tag of an open handle, 0 when it is no reparse point.
DWORD reparseTag(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO info{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &info, sizeof info)) return 0;
  return (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? info.ReparseTag : 0;
}

HANDLE create(const std::wstring& wide, int flags, mode_t mode, DWORD extra) {
  DWORD attrs = FILE_ATTRIBUTE_NORMAL;
  // The nearest Windows has to permission bits: a file created without write permission is
  // read-only.
  if ((flags & O_CREAT) != 0 && (mode & 0222) == 0) attrs = FILE_ATTRIBUTE_READONLY;
  // Shared for reading, writing and deletion, as every open of the program's: a holder must
  // never stop another process from replacing or rotating the file.
  return CreateFileW(wide.c_str(), accessFor(flags),
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                     dispositionFor(flags), attrs | extra, nullptr);
}

// Checks the type before anything is read or written: only a file on disk passes (not a console,
// a pipe, a device name such as NUL or COM1, nor a folder).
std::expected<OpenedFile, Error> openRegular(const std::string& path, int flags, mode_t mode,
                                             bool refuseLinks, const char* dirOp) {
  const std::wstring wide = Widen(path);
  // A final symbolic link or junction is opened itself, not followed, so that it can be refused.
  HANDLE h = create(wide, flags, mode, refuseLinks ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // Opening a folder without backup semantics is refused as access denied.
    if (code == ERROR_ACCESS_DENIED && isDirectory(wide)) {
      return std::unexpected(PathError(dirOp, path, EISDIR));
    }
    return std::unexpected(Win32PathError("open", path, code));
  }
  if (refuseLinks) {
    const DWORD tag = reparseTag(h);
    if (tag != 0 && IsReparseTagNameSurrogate(tag)) {
      CloseHandle(h);
      return std::unexpected(Error::Wrap("open " + path, ErrSymlinkRefused));
    }
    if (tag != 0) {
      // Any other reparse point (a cloud or deduplicated file) is the file itself: open it
      // through its filter as any program would. Already created, so no longer exclusive.
      CloseHandle(h);
      h = create(wide, flags & ~O_EXCL & ~O_TRUNC, mode, 0);
      if (h == INVALID_HANDLE_VALUE) {
        return std::unexpected(Win32PathError("open", path, GetLastError()));
      }
    }
  }
  auto fail = [&](Error err) {
    CloseHandle(h);
    return std::unexpected(std::move(err));
  };
  if (GetFileType(h) != FILE_TYPE_DISK) return fail(Error::Wrap("open " + path, ErrNotRegularFile));
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) {
    return fail(Win32PathError("stat", path, GetLastError()));
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return fail(PathError(dirOp, path, EISDIR));
  }
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    return fail(Error::Wrap("open " + path, ErrNotRegularFile));
  }
  int crtFlags = _O_BINARY;
  const int rw = flags & (O_RDONLY | O_WRONLY | O_RDWR);
  if (rw == O_RDONLY) crtFlags |= _O_RDONLY;
  if ((flags & O_APPEND) != 0) crtFlags |= _O_APPEND;
  const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(h), crtFlags);
  if (fd < 0) return fail(PathError("open", path, errno));
  // The handle is the descriptor's now: closing the descriptor closes it.
  OpenedFile file{fd, {}};
  const std::uint64_t size =
      (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  file.st.st_mode = static_cast<decltype(file.st.st_mode)>(
      _S_IFREG | _S_IREAD |
      ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0 : _S_IWRITE));
  file.st.st_nlink = static_cast<decltype(file.st.st_nlink)>(info.nNumberOfLinks);
  file.st.st_size = static_cast<decltype(file.st.st_size)>(size);
  return file;
}

std::uint64_t openSize(int fd) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(reinterpret_cast<HANDLE>(::_get_osfhandle(fd)), &size)) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace

std::expected<OpenedFile, Error> OpenForWriting(const std::string& path, int flags, mode_t mode) {
  return openRegular(path, flags, mode, true, "open");
}

std::expected<OpenedFile, Error> OpenForReading(const std::string& path) {
  return openRegular(path, O_RDONLY, 0, false, "read");
}

std::expected<std::string, Error> ReadRegularFile(const std::string& path, std::size_t limit) {
  auto opened = OpenForReading(path);
  if (!opened) return std::unexpected(opened.error());
  const int fd = opened->fd;
  auto tooLarge = [&] {
    ::_close(fd);
    return std::unexpected(TooLarge("read " + path, limit));
  };
  // The size from the handle: the C runtime's struct stat holds only 32 bits of it.
  const std::uint64_t size = openSize(fd);
  if (size > limit) return tooLarge();
  std::string data;
  data.reserve(static_cast<std::size_t>(size));
  char buf[16384];
  for (;;) {
    const int n = ::_read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::_close(fd);
      return std::unexpected(PathError("read", path, code));
    }
    // A file that grows while it is read is bounded all the same.
    if (static_cast<std::size_t>(n) > limit - data.size()) return tooLarge();
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::_close(fd);
  return data;
}

}  // namespace mirvale::base
