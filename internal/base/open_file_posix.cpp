// The POSIX opens of open_file.h.
#include "internal/base/open_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace mirvale::base {

namespace {

// Opens with O_NONBLOCK (opening a FIFO would otherwise wait for a peer that may never come)
// and checks the type before anything is read or written; the flag is then dropped again, so
// reads and writes of the regular file behave as usual.
std::expected<OpenedFile, Error> openRegular(const std::string& path, int flags, mode_t mode,
                                             const char* dirOp) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int code = errno;
    if (code == ELOOP && (flags & O_NOFOLLOW) != 0) {
      return std::unexpected(Error::Wrap("open " + path, ErrSymlinkRefused));
    }
    // A FIFO without a reader (opened for writing without blocking) or a socket.
    if (code == ENXIO) return std::unexpected(Error::Wrap("open " + path, ErrNotRegularFile));
    return std::unexpected(PathError("open", path, code));
  }
  OpenedFile file{fd, {}};
  auto fail = [&](Error err) {
    ::close(fd);
    return std::unexpected(std::move(err));
  };
  if (::fstat(fd, &file.st) != 0) return fail(PathError("stat", path, errno));
  if (S_ISDIR(file.st.st_mode)) return fail(PathError(dirOp, path, EISDIR));
  if (!S_ISREG(file.st.st_mode)) return fail(Error::Wrap("open " + path, ErrNotRegularFile));
  const int fl = ::fcntl(fd, F_GETFL);
  if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
    return fail(PathError("fcntl", path, errno));
  }
  return file;
}

}  // namespace

std::expected<OpenedFile, Error> OpenForWriting(const std::string& path, int flags, mode_t mode) {
  return openRegular(path, flags | O_NOFOLLOW, mode, "open");
}

std::expected<OpenedFile, Error> OpenForReading(const std::string& path) {
  return openRegular(path, O_RDONLY, 0, "read");
}

std::expected<std::string, Error> ReadRegularFile(const std::string& path, std::size_t limit) {
  auto opened = OpenForReading(path);
  if (!opened) return std::unexpected(opened.error());
  const int fd = opened->fd;
  auto tooLarge = [&] {
    ::close(fd);
    return std::unexpected(TooLarge("read " + path, limit));
  };
  if (static_cast<std::uint64_t>(opened->st.st_size) > limit) return tooLarge();
  std::string data;
  data.reserve(static_cast<std::size_t>(opened->st.st_size));
  char buf[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      const int code = errno;
      ::close(fd);
      return std::unexpected(PathError("read", path, code));
    }
    // A file that grows while it is read is bounded all the same.
    if (static_cast<std::size_t>(n) > limit - data.size()) return tooLarge();
    data.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

}  // namespace mirvale::base
