// The file-system calls of the file repository, behind one narrow interface.
//
// FileRepo never calls the operating system directly: it goes through an FsEnv, so tests can fail
// any single step of a write (FsEnvWrapper forwards every call; a test double overrides only the
// step it breaks) and benchmarks can measure a write without its flushes. An open file is a
// FileHandle (a descriptor and the path it was opened by); whoever opens one closes it with Close,
// which also releases a lock taken on it. ScopedClose closes it on every way out of a scope.
//
// Every error carries the errno as base::SysErrorKind (find it with err.As<base::SysErrorKind>())
// and reads like the platform's path errors: "open /dir/file: Permission denied".
//
// Implementations must be safe to call from several threads at once.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/error.h"

namespace mirvale::xmlrepo {

// An open file: its POSIX descriptor and the path it was opened by (for error texts, and for test
// doubles that fail the calls on one file only).
struct FileHandle {
  int fd = -1;
  std::string path;
};

class FsEnv {
 public:
  virtual ~FsEnv() = default;

  // The whole content of the file at `path`. Absence reads as an error with ENOENT (or ENOTDIR
  // when a directory on the path is a file); the caller decides what absence means.
  virtual std::expected<std::string, base::Error> ReadFile(const std::string& path) = 0;

  // Creates `path` exclusively (fails with EEXIST when it exists), opened for reading and
  // writing with permission bits `mode` (before the umask).
  virtual std::expected<FileHandle, base::Error> CreateExclusive(const std::string& path,
                                                                 mode_t mode) = 0;
  // Opens an existing file for reading only.
  virtual std::expected<FileHandle, base::Error> OpenForRead(const std::string& path) = 0;
  // Opens the lock file at `path`, creating it with permission bits 0666 (before the umask) when
  // it does not exist. The file's content is never used: only locks taken on it.
  virtual std::expected<FileHandle, base::Error> OpenLockFile(const std::string& path) = 0;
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

// The production environment over POSIX calls. The returned object lives as long as the process.
FsEnv* DefaultFsEnv();

// Forwards every call to another environment; derive from it and override only the calls to
// change. The target must outlive the wrapper.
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
  std::uint32_t RandomU32() override { return target_->RandomU32(); }

 private:
  FsEnv* target_;
};

}  // namespace mirvale::xmlrepo
