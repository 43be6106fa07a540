/*
 * Reads to end of input with read(2); ReadFile opens the path, hands the descriptor to ReadAll and
 * closes it whatever ReadAll returns.
 */
#include "internal/base/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace mirvale::base {

std::expected<std::string, Error> ReadAll(int fd, std::string_view name) {
  std::string data;
  char buf[16384];
  for (;;) {
    // A read interrupted by a signal (EINTR) is retried; zero means end of input, so an empty file
    // gives an empty string.
    const ssize_t n = ::read(fd, buf, sizeof buf);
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
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor out of programs started by exec.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(PathError("open", path, errno));
  auto data = ReadAll(fd, path);
  ::close(fd);
  return data;
}

std::expected<int, Error> OpenToRead(const std::string& path) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::unexpected(PathError("open", path, errno));
  return fd;
}

}  // namespace mirvale::base
