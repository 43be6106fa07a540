// The production FsEnv on POSIX: its calls, errno turned into path errors.
#include "internal/xmlrepo/fs_env.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

namespace mirvale::xmlrepo {

namespace {

std::int64_t nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

FileIdentity identityOf(const struct stat& st) {
  return FileIdentity{
      st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim),
      st.st_mode};
}

class PosixFsEnv final : public FsEnv {
 public:
  base::Error ReadFileWith(
      const std::string& path,
      const std::function<void(std::size_t, const ByteSource&)>& consume) override {
    auto opened = base::OpenForReading(path);
    if (!opened) return opened.error();
    ScopedClose file(this, FileHandle{opened->fd, path});
    base::Error failed;
    consume(static_cast<std::size_t>(opened->st.st_size), [&](char* into, std::size_t room) {
      if (failed) return std::size_t{0};
      auto n = Read(file.file(), into, room);
      if (!n) {
        failed = n.error();
        return std::size_t{0};
      }
      return *n;
    });
    if (failed) return failed;
    return file.Close();
  }

  std::expected<std::string, base::Error> ReadFile(const std::string& path) override {
    std::string data;
    base::Error err = ReadFileWith(path, [&](std::size_t size, const ByteSource& source) {
      // Sized from the length (one byte more, to see the end in the same loop) and read
      // straight into place, nothing zeroed first; a file that grew meanwhile is read on.
      std::size_t capacity = size + 1;
      for (std::size_t have = 0;; capacity *= 2) {
        data.resize_and_overwrite(capacity, [&](char* buf, std::size_t room) {
          for (std::size_t got = 1; have < room && got != 0; have += got) {
            got = source(buf + have, room - have);
          }
          return have;
        });
        if (have < capacity) break;
      }
    });
    if (err) return std::unexpected(err);
    return data;
  }

  std::expected<FileIdentity, base::Error> Identity(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
      return std::unexpected(base::PathError("stat", path, errno));
    }
    return identityOf(st);
  }

  std::expected<FileHandle, base::Error> CreateExclusive(const std::string& path,
                                                         mode_t mode) override {
    // O_EXCL creates a new file or fails: no link is followed, nothing planted is opened.
    auto opened = base::OpenForWriting(path, O_RDWR | O_CREAT | O_EXCL, mode);
    if (!opened) return std::unexpected(opened.error());
    return FileHandle{opened->fd, path};
  }

  std::expected<FileHandle, base::Error> OpenForRead(const std::string& path) override {
    auto opened = base::OpenForReading(path);
    if (!opened) return std::unexpected(opened.error());
    return FileHandle{opened->fd, path};
  }

  std::expected<FileHandle, base::Error> OpenLockFile(const std::string& path) override {
    return OpenLockFileWithBits(path, 0600);
  }

  std::expected<FileHandle, base::Error> OpenLockFileWithBits(const std::string& path,
                                                              mode_t bits) override {
    // Never a symbolic link planted as the lock file (we would create or lock the file it
    // names), nor a FIFO that would hang the open.
    auto opened = base::OpenForWriting(path, O_RDWR | O_CREAT, bits);
    if (!opened) return std::unexpected(opened.error());
    ScopedClose file(this, FileHandle{opened->fd, path});
    const struct stat& st = opened->st;
    // The umask may have taken bits away on creation, and a lock file of an older version may
    // grant more or fewer than the parameter file's writers need. Only the owner can change
    // them; anyone else leaves them as the owner chose.
    if ((st.st_mode & 07777) != bits && st.st_uid == ::geteuid()) {
      if (::fchmod(file.file().fd, bits) != 0) {
        return std::unexpected(base::PathError("chmod", path, errno));
      }
    }
    return file.Release();
  }

  base::Error TryLock(const FileHandle& file) override {
    // flock, not fcntl: its lock belongs to the open file, so two repositories of one process
    // exclude each other too, and closing another descriptor of the file does not drop it.
    for (;;) {
      if (::flock(file.fd, LOCK_EX | LOCK_NB) == 0) return {};
      if (errno != EINTR) return base::PathError("lock", file.path, errno);
    }
  }

  std::expected<std::size_t, base::Error> Read(const FileHandle& file, char* buf,
                                               std::size_t n) override {
    for (;;) {
      ssize_t got = ::read(file.fd, buf, n);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return std::unexpected(base::PathError("read", file.path, errno));
    }
  }

  base::Error Write(const FileHandle& file, std::string_view data) override {
    while (!data.empty()) {
      ssize_t put = ::write(file.fd, data.data(), data.size());
      if (put < 0) {
        if (errno == EINTR) continue;
        return base::PathError("write", file.path, errno);
      }
      data.remove_prefix(static_cast<std::size_t>(put));
    }
    return {};
  }

  base::Error Sync(const FileHandle& file) override {
    if (::fsync(file.fd) != 0) return base::PathError("sync", file.path, errno);
    return {};
  }

  base::Error Close(const FileHandle& file) override {
    // Linux releases the descriptor even when close fails (EINTR included): never retry.
    if (::close(file.fd) != 0) return base::PathError("close", file.path, errno);
    return {};
  }

  std::expected<mode_t, base::Error> PermissionBits(const FileHandle& file) override {
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
      return std::unexpected(base::PathError("stat", file.path, errno));
    }
    return st.st_mode & 0777;
  }

  std::expected<mode_t, base::Error> FilePermissionBits(const std::string& path) override {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
      return std::unexpected(base::PathError("stat", path, errno));
    return st.st_mode & 0777;
  }

  base::Error SetPermissionBits(const FileHandle& file, mode_t mode) override {
    if (::fchmod(file.fd, mode) != 0) return base::PathError("chmod", file.path, errno);
    return {};
  }

  base::Error Remove(const std::string& path) override {
    if (::unlink(path.c_str()) != 0) return base::PathError("remove", path, errno);
    return {};
  }

  base::Error Rename(const std::string& from, const std::string& to) override {
    if (::rename(from.c_str(), to.c_str()) != 0) {
      return base::PathError("rename", from + " " + to, errno);
    }
    return {};
  }

  base::Error Link(const std::string& from, const std::string& to) override {
    // Following a symbolic link, as a copy would: the new name is that of the file itself.
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) != 0) {
      return base::PathError("link", from + " " + to, errno);
    }
    return {};
  }

  std::expected<std::vector<std::string>, base::Error> ListDir(const std::string& dir) override {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return std::unexpected(base::PathError("open", dir, errno));
    std::vector<std::string> names;
    for (;;) {
      errno = 0;
      const dirent* entry = ::readdir(d);
      if (entry == nullptr) break;
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        names.emplace_back(entry->d_name);
      }
    }
    const int readErr = errno;
    ::closedir(d);
    if (readErr != 0) return std::unexpected(base::PathError("readdir", dir, readErr));
    return names;
  }

  base::Error MakeDir(const std::string& dir, mode_t mode) override {
    if (::mkdir(dir.c_str(), mode) != 0) return base::PathError("mkdir", dir, errno);
    return {};
  }

  base::Error SyncDir(const std::string& dir) override {
    auto opened = open(dir, O_RDONLY | O_DIRECTORY, 0);
    if (!opened) return opened.error();
    ScopedClose file(this, std::move(*opened));
    if (base::Error err = Sync(file.file())) return err;
    return file.Close();
  }

  std::uint32_t RandomU32() override {
    std::uint32_t value = 0;
    char* out = reinterpret_cast<char*>(&value);
    std::size_t have = 0;
    while (have < sizeof value) {
      ssize_t got = ::getrandom(out + have, sizeof value - have, 0);
      if (got < 0) {
        if (errno == EINTR) continue;
        // Without the kernel's generator a name collision is only less unlikely; the exclusive
        // creation still refuses an existing name.
        return value ^ static_cast<std::uint32_t>(::getpid()) ^ counter_++;
      }
      have += static_cast<std::size_t>(got);
    }
    return value;
  }

 private:
  static std::expected<FileHandle, base::Error> open(const std::string& path, int flags,
                                                     mode_t mode) {
    for (;;) {
      int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
      if (fd >= 0) return FileHandle{fd, path};
      if (errno != EINTR) return std::unexpected(base::PathError("open", path, errno));
    }
  }

  std::atomic<std::uint32_t> counter_{0};
};

}  // namespace

FsEnv* DefaultFsEnv() {
  // Never destroyed, so it stays usable from any thread until the process ends.
  static FsEnv* env = new PosixFsEnv;
  return env;
}

}  // namespace mirvale::xmlrepo
