// The file-system calls of the file repository, behind one narrow interface.
//
// FileRepo never calls the operating system directly: it goes through an FsEnv, so tests can fail
// any single step of a write (FsEnvWrapper forwards every call; a test double overrides only the
// step it breaks) and benchmarks can measure a write without its flushes. An open file is a
// FileHandle (a descriptor and the path it was opened by); whoever opens one closes it with Close,
// which also releases a lock taken on it. ScopedClose closes it on every way out of a scope.
//
// Every error carries the errno as base::SysErrorKind (find it with err.As<base::SysErrorKind>())
// and reads like the platform's path errors: "open /dir/file: Permission denied". The files of
// the store must be regular files: a FIFO, a device or a socket in their place is refused
// (opened without blocking, so that it cannot hang the program) with ErrNotRegularFile, and a
// symbolic link where the lock file belongs with ErrSymlinkRefused.
//
// Implementations must be safe to call from several threads at once.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/error.h"
#include "internal/base/open_file.h"
#include "internal/xmlrepo/byte_source.h"

namespace mirvale::xmlrepo {

// An open file: its descriptor (on Windows the C runtime's, over the file's handle) and the path
// it was opened by (for error texts, and for test doubles that fail the calls on one file only).
struct FileHandle {
  int fd = -1;
  std::string path;
};

// "open <path>: not a regular file" wraps it (base::OpenForWriting, base::OpenForReading).
inline const base::Error& ErrNotRegularFile = base::ErrNotRegularFile;
// "open <path>: symbolic link refused" wraps it.
inline const base::Error& ErrSymlinkRefused = base::ErrSymlinkRefused;

// What tells one version of a file from another without reading it: a write by rename gives a
// new inode, a write in place a new size or new times (to the nanosecond; the change time cannot
// be set back by anyone). Two versions written within one tick of a coarse file-system clock can
// share all of it; FileRepo only trusts an identity whose times are older than its own reading.
struct FileIdentity {
  std::uint64_t device = 0;  // st_dev; the volume's serial number on Windows
  std::uint64_t inode = 0;   // st_ino; the file's index on Windows
  std::int64_t size = 0;
  std::int64_t modifiedNs = 0;  // st_mtim
  std::int64_t changedNs = 0;   // st_ctim
  mode_t mode = 0;              // type and permission bits

  bool sameVersion(const FileIdentity& o) const {
    return device == o.device && inode == o.inode && size == o.size && modifiedNs == o.modifiedNs &&
           changedNs == o.changedNs && mode == o.mode;
  }
  bool regular() const;
};

class FsEnv {
 public:
  virtual ~FsEnv() = default;

  // The whole content of the regular file at `path`. Absence reads as an error with ENOENT (or
  // ENOTDIR when a directory on the path is a file); the caller decides what absence means. A
  // directory is EISDIR; any other file that is not regular is refused with ErrNotRegularFile.
  virtual std::expected<std::string, base::Error> ReadFile(const std::string& path) = 0;
  // The same read, with the bytes going straight where the reader wants them: `consume` is
  // called once, with the file's length when opened and the source of its bytes; a failed read
  // ends the source early and is returned. This default reads with ReadFile, so that an
  // environment overriding ReadFile (a wrapper's test double) sees and shapes this read too.
  virtual base::Error ReadFileWith(
      const std::string& path,
      const std::function<void(std::size_t size, const ByteSource& source)>& consume);
  // The identity of the file at `path` (a final symbolic link followed); ENOENT when absent.
  virtual std::expected<FileIdentity, base::Error> Identity(const std::string& path) = 0;

  // Creates `path` exclusively (fails with EEXIST when it exists), opened for reading and
  // writing with permission bits `mode` (before the umask).
  virtual std::expected<FileHandle, base::Error> CreateExclusive(const std::string& path,
                                                                 mode_t mode) = 0;
  // Opens an existing regular file for reading only (ErrNotRegularFile for anything else).
  virtual std::expected<FileHandle, base::Error> OpenForRead(const std::string& path) = 0;
  // Opens the lock file at `path` for reading and writing, creating it with permission bits 0600
  // when it does not exist. It is never opened read-only (whoever can open a file can lock it,
  // so a lock file readable by all lets anyone stop every writer), a symbolic link is refused
  // (ErrSymlinkRefused) rather than followed, and anything but a regular file is refused. The
  // file's content is never used: only locks taken on it.
  virtual std::expected<FileHandle, base::Error> OpenLockFile(const std::string& path) = 0;
  // The same, giving the lock file exactly the permission bits `bits`: when creating it, and
  // when this process owns an existing one with other bits. Wrappers get this default, which
  // leaves the bits to OpenLockFile, so a test double that overrides OpenLockFile sees the call.
  virtual std::expected<FileHandle, base::Error> OpenLockFileWithBits(const std::string& path,
                                                                      mode_t bits) {
    (void)bits;
    return OpenLockFile(path);
  }
  // Takes an exclusive lock on the open lock file without waiting: EWOULDBLOCK when another
  // open of the file (in any process) holds it. Closing the handle releases the lock; so does the
  // end of the process, however it ends.
  virtual base::Error TryLock(const FileHandle& file) = 0;

  // Reads up to `n` bytes; 0 means end of file.
  virtual std::expected<std::size_t, base::Error> Read(const FileHandle& file, char* buf,
                                                       std::size_t n) = 0;
  // Writes all of `data` (retrying short writes).
  virtual base::Error Write(const FileHandle& file, std::string_view data) = 0;
  // Flushes the file's data and metadata to stable storage.
  virtual base::Error Sync(const FileHandle& file) = 0;
  // Releases the descriptor, even when an error is returned; never call it twice.
  virtual base::Error Close(const FileHandle& file) = 0;
  // The low nine permission bits of the open file.
  virtual std::expected<mode_t, base::Error> PermissionBits(const FileHandle& file) = 0;
  // The low nine permission bits of the file at `path` (ENOENT when there is none).
  virtual std::expected<mode_t, base::Error> FilePermissionBits(const std::string& path) = 0;
  // Sets the permission bits of the open file exactly (the umask does not apply).
  virtual base::Error SetPermissionBits(const FileHandle& file, mode_t mode) = 0;

  // Removes the file at `path`.
  virtual base::Error Remove(const std::string& path) = 0;
  // Moves `from` over `to` in one step, replacing `to` when it exists. When both name the same
  // file (hard links), nothing happens and both names stay.
  virtual base::Error Rename(const std::string& from, const std::string& to) = 0;
  // Gives the existing file `from` (followed when it is a symbolic link) the further name `to` (a
  // hard link), failing with EEXIST when `to` exists. File systems without hard links fail with
  // EPERM, EXDEV, ENOTSUP or EMLINK.
  virtual base::Error Link(const std::string& from, const std::string& to) = 0;
  // The names in the directory, without "." and "..", in no particular order.
  virtual std::expected<std::vector<std::string>, base::Error> ListDir(const std::string& dir) = 0;
  // Flushes the directory's entries (a rename or a creation inside it) to stable storage.
  virtual base::Error SyncDir(const std::string& dir) = 0;
  // Creates the directory `dir` with permission bits `mode` (before the umask); EEXIST when
  // anything exists by that name. Without it (this default) no history of versions is kept.
  virtual base::Error MakeDir(const std::string& dir, mode_t mode) {
    (void)mode;
    return base::PathError("mkdir", dir, ENOSYS);
  }

  // A random number for names of temporary files.
  virtual std::uint32_t RandomU32() = 0;
};

// Owns an open file and closes it through its environment when it goes out of scope, so every way
// out of a function closes it. A writer calls Close itself at the end and hears its error (a
// failed close may mean the data never reached the file); on the early ways out, which already
// report an error, the close's own error is ignored. A handle with fd -1 is never closed.
// Movable, not copyable.
class ScopedClose {
 public:
  ScopedClose(FsEnv* env, FileHandle file) : env_(env), file_(std::move(file)) {}
  ScopedClose(ScopedClose&& other) noexcept
      : env_(other.env_), file_(std::exchange(other.file_, FileHandle{})) {}
  ScopedClose& operator=(ScopedClose&&) = delete;
  ScopedClose(const ScopedClose&) = delete;
  ScopedClose& operator=(const ScopedClose&) = delete;
  ~ScopedClose() {
    // Close releases the descriptor even when it fails; nobody is left to hear of the failure.
    if (file_.fd >= 0) (void)env_->Close(file_);
  }

  const FileHandle& file() const { return file_; }

  // Hands the open file on, unclosed: the destructor then does nothing.
  FileHandle Release() { return std::exchange(file_, FileHandle{}); }

  // Closes the file now, once: the destructor then does nothing.
  base::Error Close() {
    if (file_.fd < 0) return {};
    const FileHandle file = std::exchange(file_, FileHandle{});
    return env_->Close(file);
  }

 private:
  FsEnv* env_;
  FileHandle file_;
};

// The production environment over the platform's calls (fs_env_posix.cpp, fs_env_win32.cpp). The
// returned object lives as long as the process.
FsEnv* DefaultFsEnv();

// Forwards every call to another environment; derive from it and override only the calls to
// change. The target must outlive the wrapper. ReadFileWith is left to FsEnv's default, which
// goes through the wrapper's ReadFile.
class FsEnvWrapper : public FsEnv {
 public:
  explicit FsEnvWrapper(FsEnv* target) : target_(target) {}
  FsEnv* target() const { return target_; }

  std::expected<std::string, base::Error> ReadFile(const std::string& path) override {
    return target_->ReadFile(path);
  }
  std::expected<FileHandle, base::Error> CreateExclusive(const std::string& path,
                                                         mode_t mode) override {
    return target_->CreateExclusive(path, mode);
  }
  std::expected<FileIdentity, base::Error> Identity(const std::string& path) override {
    return target_->Identity(path);
  }
  std::expected<FileHandle, base::Error> OpenForRead(const std::string& path) override {
    return target_->OpenForRead(path);
  }
  std::expected<FileHandle, base::Error> OpenLockFile(const std::string& path) override {
    return target_->OpenLockFile(path);
  }
  base::Error TryLock(const FileHandle& file) override { return target_->TryLock(file); }
  std::expected<std::size_t, base::Error> Read(const FileHandle& file, char* buf,
                                               std::size_t n) override {
    return target_->Read(file, buf, n);
  }
  base::Error Write(const FileHandle& file, std::string_view data) override {
    return target_->Write(file, data);
  }
  base::Error Sync(const FileHandle& file) override { return target_->Sync(file); }
  base::Error Close(const FileHandle& file) override { return target_->Close(file); }
  std::expected<mode_t, base::Error> PermissionBits(const FileHandle& file) override {
    return target_->PermissionBits(file);
  }
  std::expected<mode_t, base::Error> FilePermissionBits(const std::string& path) override {
    return target_->FilePermissionBits(path);
  }
  base::Error SetPermissionBits(const FileHandle& file, mode_t mode) override {
    return target_->SetPermissionBits(file, mode);
  }
  base::Error Remove(const std::string& path) override { return target_->Remove(path); }
  base::Error Rename(const std::string& from, const std::string& to) override {
    return target_->Rename(from, to);
  }
  base::Error Link(const std::string& from, const std::string& to) override {
    return target_->Link(from, to);
  }
  std::expected<std::vector<std::string>, base::Error> ListDir(const std::string& dir) override {
    return target_->ListDir(dir);
  }
  base::Error SyncDir(const std::string& dir) override { return target_->SyncDir(dir); }
  base::Error MakeDir(const std::string& dir, mode_t mode) override {
    return target_->MakeDir(dir, mode);
  }
  std::uint32_t RandomU32() override { return target_->RandomU32(); }

 private:
  FsEnv* target_;
};

}  // namespace mirvale::xmlrepo
