// The production FsEnv on Windows: wide paths at the system's calls, Windows errors turned into
// path errors carrying the nearest errno (so callers test ENOENT or EEXIST as on POSIX).
//
// Files are opened shared for reading, writing and deletion, so that a reader never stops a
// writer from replacing the file. A replacement keeps the replaced file's attributes and security
// descriptor (ReplaceFileW). Windows has no flush for a folder's entries: SyncDir does nothing,
// and a replacement asks the system to finish the move before returning (write-through) instead.
#include "internal/xmlrepo/fs_env_win32.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <span>
#include <thread>
#include <utility>

#include "internal/base/random.h"
#include "internal/base/win32.h"

namespace mirvale::xmlrepo {

namespace {

// The absolute form of `path` (relative to the current folder); the path itself when the system
// cannot say.
std::wstring fullName(const std::wstring& path) {
  const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (need == 0) return path;
  std::wstring full(need, L'\0');
  const DWORD got = GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
  if (got == 0 || got >= need) return path;
  full.resize(got);
  return full;
}

using base::Narrow;
using base::Widen;
using base::Win32PathError;

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

HANDLE handleOf(const FileHandle& file) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(file.fd));
}

std::int64_t fileTimeNs(const FILETIME& t) {
  const std::uint64_t ticks = (std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
  return static_cast<std::int64_t>(ticks) * 100;
}

std::int64_t largeNs(const LARGE_INTEGER& t) { return t.QuadPart * 100; }

// A file's attributes as POSIX permission bits: read-only is 0444, anything else 0666.
mode_t bitsOf(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? mode_t{0444} : mode_t{0666};
}

mode_t typeOf(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? mode_t{S_IFDIR} : mode_t{S_IFREG};
}

bool sharingViolation(DWORD code) {
  return code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION ||
         code == ERROR_ACCESS_DENIED;
}

class Win32FsEnv final : public FsEnv {
 public:
  explicit Win32FsEnv(std::chrono::milliseconds sharingRetry) : sharingRetry_(sharingRetry) {}

  std::expected<std::string, base::Error> ReadFile(const std::string& path) override {
    auto opened = OpenForRead(path);
    if (!opened) return std::unexpected(opened.error());
    ScopedClose file(this, std::move(*opened));
    LARGE_INTEGER size{};
    std::string data;
    if (GetFileSizeEx(handleOf(file.file()), &size)) {
      data.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    char buf[64 * 1024];
    for (;;) {
      auto n = Read(file.file(), buf, sizeof buf);
      if (!n) return std::unexpected(n.error());
      if (*n == 0) break;
      data.append(buf, *n);
    }
    if (base::Error err = file.Close()) return std::unexpected(err);
    return data;
  }

  std::expected<FileIdentity, base::Error> Identity(const std::string& path) override {
    const HANDLE h = CreateFileW(Widen(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      return std::unexpected(Win32PathError("stat", path, GetLastError()));
    }
    auto identity = identityOf(h, path);
    CloseHandle(h);
    return identity;
  }

  std::expected<FileHandle, base::Error> CreateExclusive(const std::string& path,
                                                         mode_t mode) override {
    const DWORD attributes = (mode & 0200) == 0 ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
    return open(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, attributes, "open");
  }

  std::expected<FileHandle, base::Error> OpenForRead(const std::string& path) override {
    auto opened = open(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, "open");
    if (!opened) {
      // A folder cannot be opened as a file: say so as a read of it would on POSIX.
      const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
      if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return std::unexpected(base::PathError("read", path, EISDIR));
      }
      return opened;
    }
    if (GetFileType(handleOf(*opened)) != FILE_TYPE_DISK) {
      (void)Close(*opened);
      return std::unexpected(base::Error::Wrap("open " + path, ErrNotRegularFile));
    }
    return opened;
  }

  std::expected<FileHandle, base::Error> OpenLockFile(const std::string& path) override {
    // A symbolic link (a reparse point) planted as the lock file is opened as itself, never
    // followed, and refused.
    auto opened = open(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, "open");
    if (!opened) return opened;
    ScopedClose file(this, std::move(*opened));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handleOf(file.file()), &info)) {
      return std::unexpected(Win32PathError("stat", path, GetLastError()));
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
      return std::unexpected(base::Error::Wrap("open " + path, ErrSymlinkRefused));
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
        GetFileType(handleOf(file.file())) != FILE_TYPE_DISK) {
      return std::unexpected(base::Error::Wrap("open " + path, ErrNotRegularFile));
    }
    return file.Release();
  }

  base::Error TryLock(const FileHandle& file) override {
    // The lock belongs to this open of the file: a second open in the same process is refused
    // too, and closing the handle (or the process ending) releases it.
    OVERLAPPED at{};
    if (LockFileEx(handleOf(file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                   MAXDWORD, &at)) {
      return {};
    }
    const DWORD code = GetLastError();
    if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
      return base::Error::Wrap(
          "lock " + file.path,
          base::Error::WithKind(base::Win32Text(code),
                                std::make_shared<const base::SysErrorKind>(EWOULDBLOCK)));
    }
    return Win32PathError("lock", file.path, code);
  }

  std::expected<std::size_t, base::Error> Read(const FileHandle& file, char* buf,
                                               std::size_t n) override {
    DWORD got = 0;
    const DWORD want = n > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(n);
    if (!::ReadFile(handleOf(file), buf, want, &got, nullptr)) {
      return std::unexpected(Win32PathError("read", file.path, GetLastError()));
    }
    return std::size_t{got};
  }

  base::Error Write(const FileHandle& file, std::string_view data) override {
    while (!data.empty()) {
      DWORD put = 0;
      const DWORD chunk =
          data.size() > (DWORD{1} << 30) ? (DWORD{1} << 30) : static_cast<DWORD>(data.size());
      if (!WriteFile(handleOf(file), data.data(), chunk, &put, nullptr)) {
        return Win32PathError("write", file.path, GetLastError());
      }
      data.remove_prefix(put);
    }
    return {};
  }

  base::Error Sync(const FileHandle& file) override {
    if (!FlushFileBuffers(handleOf(file))) return Win32PathError("sync", file.path, GetLastError());
    return {};
  }

  base::Error Close(const FileHandle& file) override {
    // Closes the handle under the descriptor too.
    if (::_close(file.fd) != 0) return base::PathError("close", file.path, errno);
    return {};
  }

  std::expected<mode_t, base::Error> PermissionBits(const FileHandle& file) override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handleOf(file), &info)) {
      return std::unexpected(Win32PathError("stat", file.path, GetLastError()));
    }
    return bitsOf(info.dwFileAttributes);
  }

  std::expected<mode_t, base::Error> FilePermissionBits(const std::string& path) override {
    const DWORD attributes = GetFileAttributesW(Widen(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      return std::unexpected(Win32PathError("stat", path, GetLastError()));
    }
    return bitsOf(attributes);
  }

  base::Error SetPermissionBits(const FileHandle& file, mode_t mode) override {
    // Windows keeps one permission of this kind: read-only, when nobody may write.
    FILE_BASIC_INFO info{};
    if (!GetFileInformationByHandleEx(handleOf(file), FileBasicInfo, &info, sizeof info)) {
      return Win32PathError("chmod", file.path, GetLastError());
    }
    DWORD attributes = info.FileAttributes & ~DWORD{FILE_ATTRIBUTE_NORMAL};
    if ((mode & 0222) == 0) {
      attributes |= FILE_ATTRIBUTE_READONLY;
    } else {
      attributes &= ~DWORD{FILE_ATTRIBUTE_READONLY};
    }
    if (attributes == 0) attributes = FILE_ATTRIBUTE_NORMAL;
    info.FileAttributes = attributes;
    if (!SetFileInformationByHandle(handleOf(file), FileBasicInfo, &info, sizeof info)) {
      return Win32PathError("chmod", file.path, GetLastError());
    }
    return {};
  }

  base::Error Remove(const std::string& path) override {
    const std::wstring wide = Widen(path);
    return retryingSharing("remove", path, [&] { return DeleteFileW(wide.c_str()) != 0; });
  }

  base::Error Rename(const std::string& from, const std::string& to) override {
    const std::wstring wfrom = Widen(from);
    const std::wstring wto = Widen(to);
    // Two names of one file: nothing to do, and both names stay (as POSIX rename does).
    if (sameFile(wfrom, wto)) return {};
    return retryingSharing("rename", from + " " + to, [&] {
      // The replaced file's attributes and security descriptor go to the new one; without a
      // file to replace, a plain move.
      // Full names: Wine's ReplaceFileW refuses a bare file name (ERROR_DIRECTORY).
      if (ReplaceFileW(fullName(wto).c_str(), fullName(wfrom).c_str(), nullptr,
                       REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        return true;
      }
      const DWORD code = GetLastError();
      if (code != ERROR_FILE_NOT_FOUND && code != ERROR_UNABLE_TO_REMOVE_REPLACED &&
          code != ERROR_UNABLE_TO_MOVE_REPLACEMENT && code != ERROR_CALL_NOT_IMPLEMENTED) {
        SetLastError(code);
        return false;
      }
      return MoveFileExW(wfrom.c_str(), wto.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    });
  }

  base::Error Link(const std::string& from, const std::string& to) override {
    if (!CreateHardLinkW(Widen(to).c_str(), Widen(from).c_str(), nullptr)) {
      return Win32PathError("link", from + " " + to, GetLastError());
    }
    return {};
  }

  std::expected<std::vector<std::string>, base::Error> ListDir(const std::string& dir) override {
    std::wstring pattern = Widen(dir);
    if (!pattern.empty() && pattern.back() != L'\\' && pattern.back() != L'/') pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW entry{};
    const HANDLE find = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry,
                                         FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) {
      return std::unexpected(Win32PathError("open", dir, GetLastError()));
    }
    std::vector<std::string> names;
    do {
      const std::wstring_view name = entry.cFileName;
      if (name != L"." && name != L"..") names.push_back(Narrow(name));
    } while (FindNextFileW(find, &entry));
    const DWORD code = GetLastError();
    FindClose(find);
    if (code != ERROR_NO_MORE_FILES) return std::unexpected(Win32PathError("readdir", dir, code));
    return names;
  }

  base::Error MakeDir(const std::string& dir, mode_t) override {
    // No permission bits: the folder inherits its parent's access list, as a new file does.
    if (!CreateDirectoryW(Widen(dir).c_str(), nullptr)) {
      return Win32PathError("mkdir", dir, GetLastError());
    }
    return {};
  }

  base::Error SyncDir(const std::string&) override {
    // No such flush exists on Windows; the move itself was written through.
    return {};
  }

  std::uint32_t RandomU32() override {
    std::uint32_t value = 0;
    if (base::FillRandom(std::as_writable_bytes(std::span(&value, 1)))) {
      // Without the system's generator a name collision is only less unlikely; the exclusive
      // creation still refuses an existing name.
      return value ^ static_cast<std::uint32_t>(GetCurrentProcessId()) ^ counter_++;
    }
    return value;
  }

 private:
  std::expected<FileHandle, base::Error> open(const std::string& path, DWORD access,
                                              DWORD disposition, DWORD flags, std::string_view op) {
    // Not inherited by child processes (no security attributes asking for it).
    const HANDLE h =
        CreateFileW(Widen(path).c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      return std::unexpected(Win32PathError(op, path, GetLastError()));
    }
    const int fd = ::_open_osfhandle(reinterpret_cast<std::intptr_t>(h), _O_BINARY);
    if (fd < 0) {
      CloseHandle(h);
      return std::unexpected(base::PathError(op, path, EMFILE));
    }
    return FileHandle{fd, path};
  }

  static std::expected<FileIdentity, base::Error> identityOf(HANDLE h, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    FILE_BASIC_INFO basic{};
    if (!GetFileInformationByHandle(h, &info) ||
        !GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic)) {
      return std::unexpected(Win32PathError("stat", path, GetLastError()));
    }
    FileIdentity id;
    id.device = info.dwVolumeSerialNumber;
    id.inode = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    id.size =
        static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
    id.modifiedNs = fileTimeNs(info.ftLastWriteTime);
    id.changedNs = largeNs(basic.ChangeTime);
    id.mode = static_cast<mode_t>(typeOf(info.dwFileAttributes) | bitsOf(info.dwFileAttributes));
    return id;
  }

  static bool sameFile(const std::wstring& a, const std::wstring& b) {
    auto indexOf = [](const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info) {
      const HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
      if (h == INVALID_HANDLE_VALUE) return false;
      const bool ok = GetFileInformationByHandle(h, &info) != 0;
      CloseHandle(h);
      return ok;
    };
    BY_HANDLE_FILE_INFORMATION x{}, y{};
    return indexOf(a, x) && indexOf(b, y) && x.dwVolumeSerialNumber == y.dwVolumeSerialNumber &&
           x.nFileIndexHigh == y.nFileIndexHigh && x.nFileIndexLow == y.nFileIndexLow;
  }

  // Runs `step` (true on success, else GetLastError says why); while another program holds the
  // file without sharing it for deletion, tries again for up to sharingRetry_, then fails with
  // the last error. Nothing has changed when it fails.
  template <typename Step>
  base::Error retryingSharing(std::string_view op, const std::string& what, Step step) {
    const auto deadline = std::chrono::steady_clock::now() + sharingRetry_;
    for (auto pause = std::chrono::milliseconds(10);;
         pause = std::min(pause * 2, std::chrono::milliseconds(200))) {
      if (step()) return {};
      const DWORD code = GetLastError();
      if (!sharingViolation(code) || std::chrono::steady_clock::now() >= deadline) {
        return Win32PathError(op, what, code);
      }
      std::this_thread::sleep_for(pause);
    }
  }

  const std::chrono::milliseconds sharingRetry_;
  std::atomic<std::uint32_t> counter_{0};
};

}  // namespace

std::unique_ptr<FsEnv> NewWin32FsEnv(std::chrono::milliseconds sharingRetry) {
  return std::make_unique<Win32FsEnv>(sharingRetry);
}

FsEnv* DefaultFsEnv() {
  // Never destroyed, so it stays usable from any thread until the process ends.
  static FsEnv* env = NewWin32FsEnv(kSharingRetry).release();
  return env;
}

}  // namespace mirvale::xmlrepo
