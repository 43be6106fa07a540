// FileLock: the lock that every process writing one parameter file takes, so that two instances
// of the program never interleave their read-modify-writes of the file and its backup.
//
// It is an exclusive lock on a lock file beside the parameter file ("<path>.lock"), held by the
// open lock file: the operating system releases it when the holder closes it or dies, so a
// killed writer never leaves the file locked. The lock file itself stays; removing it would let a
// later writer lock a new file while an older one still holds the removed one.
//
// A FileLock is movable, not copyable; it releases the lock when destroyed.
#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <utility>

#include "internal/base/clock.h"
#include "internal/base/error.h"
#include "internal/xmlrepo/fs_env.h"

namespace mirvale::xmlrepo {

// The cause of the error of a lock that another writer held for longer than the wait allowed.
extern const base::Error ErrLockTimeout;

class FileLock {
 public:
  // Takes the lock on `lockPath`, waiting up to `wait` for another holder to release it; the
  // lock file gets the permission bits `bits` (FsEnv::OpenLockFileWithBits). Errors: the lock
  // file's open error (ENOENT when its directory is missing, ErrSymlinkRefused,
  // ErrNotRegularFile), a refused lock, or, after `wait`, "wait <lockPath>: held by another
  // writer for more than <wait>" wrapping ErrLockTimeout. The wait and its polls are measured
  // and slept on `clock`.
  static std::expected<FileLock, base::Error> Acquire(
      FsEnv* env, const std::string& lockPath, std::chrono::milliseconds wait, mode_t bits = 0600,
      const base::Clock& clock = *base::RealClock());

  FileLock(FileLock&&) noexcept = default;
  FileLock& operator=(FileLock&&) = delete;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  ~FileLock() = default;

 private:
  FileLock(FsEnv* env, FileHandle file) : file_(env, std::move(file)) {}

  // Closing the lock file releases the lock; a failed close has released the descriptor all the
  // same.
  ScopedClose file_;
};

}  // namespace mirvale::xmlrepo
