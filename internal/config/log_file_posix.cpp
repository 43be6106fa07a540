#include "internal/config/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "internal/base/open_file.h"

namespace mirvale::config::logfile {

std::expected<int, base::Error> OpenAppend(const std::string& path) {
  // A symbolic link planted in the log's place would have the entries appended to the file it
  // names; a FIFO would hang every start.
  auto opened = base::OpenForWriting(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (!opened) return std::unexpected(opened.error());
  return opened->fd;
}

void WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing log destination
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

void Close(int fd) { (void)::close(fd); }

std::int64_t OpenSize(int fd) {
  // With O_APPEND the offset after a write is the file's size at that moment, writes of other
  // processes included.
  return ::lseek(fd, 0, SEEK_CUR);
}

std::int64_t RegularFileSize(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return st.st_size;
}

bool SameFile(int fd, const std::string& path) {
  struct stat opened {
  }, named{};
  return ::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

bool Replace(const std::string& from, const std::string& to) {
  return ::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace mirvale::config::logfile
