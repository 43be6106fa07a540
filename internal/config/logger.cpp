#include "internal/config/logger.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <mutex>
#include <string>

#include "internal/base/error.h"
#include "internal/base/open_file.h"
#include "internal/base/quote.h"
#include "internal/config/logger_internal.h"

namespace mirvale::config {

namespace {

struct LoggerState {
  std::mutex mu;
  // Where entries go; -1 once the log file has been closed (entries are then dropped rather than
  // written to a descriptor number that may have been reused).
  int fd = STDERR_FILENO;
  bool ownsFd = false;  // fd is the log file opened by OpenLogFile
  std::string path;     // the log file's name, for its rotation
  std::uint64_t rotationLimit = kLogRotationLimit;  // 0: never rotate
  // A rotation that failed (a folder that refuses the rename) is not tried again in this run:
  // the entries stay in the file that is open.
  bool rotationBroken = false;
};

// Never destroyed, so threads still logging while the process exits find it intact.
LoggerState& state() {
  static LoggerState* s = new LoggerState;
  return *s;
}

void writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // nowhere left to report a failing log destination
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// The log file is opened as every file the program writes: never through a symbolic link planted
// in its place (the entries would be appended to the file it names), never a FIFO (the open would
// hang every start), only a regular file.
std::expected<int, base::Error> openLog(const std::string& path) {
  auto opened = base::OpenForWriting(path, O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (!opened) return std::unexpected(opened.error());
  return opened->fd;
}

std::string rotatedName(const std::string& path) { return path + ".1"; }

// A rotation that cannot happen (<path>.1 a directory, a folder that refuses the rename) leaves
// the entries in the file that is open, growing; said once on standard error, the one place
// left to say it.
void tellRotationFailed(const std::string& path, int code) {
  const base::Error err = base::PathError("rename", path + " " + rotatedName(path), code);
  writeAll(STDERR_FILENO, "mirvale: o arquivo de log nao pode ser rodado; ele continua a crescer: " +
                              err.message() + "\n");
}

// Moves an existing log file that is over the limit aside before it is opened. A symbolic link
// or anything else that is not a regular file is left to the open, which refuses it. False when
// the rotation was due and failed (said on standard error).
bool rotateBeforeOpen(const std::string& path, std::uint64_t limit) {
  struct stat st {};
  if (limit == 0 || ::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
  if (static_cast<std::uint64_t>(st.st_size) > limit &&
      ::rename(path.c_str(), rotatedName(path).c_str()) != 0) {
    tellRotationFailed(path, errno);
    return false;
  }
  return true;
}

// Called under the lock after each write to the log file: once the file has passed the limit,
// it becomes <path>.1 (replacing the older one) and entries go on in a new <path>. The entry that
// passed the limit stays whole in the old file, so nothing is lost between the two. When another
// process (a second window on the same folder) has rotated the file already, this one only
// follows it to the new file.
void rotateIfOverLocked(LoggerState& s) {
  if (!s.ownsFd || s.rotationBroken || s.rotationLimit == 0) return;
  // With O_APPEND the offset after a write is the file's size at that moment, writes of other
  // processes included.
  const off_t size = ::lseek(s.fd, 0, SEEK_CUR);
  if (size < 0 || static_cast<std::uint64_t>(size) <= s.rotationLimit) return;

  struct stat opened {}, named {};
  const bool sameFile = ::fstat(s.fd, &opened) == 0 && ::stat(s.path.c_str(), &named) == 0 &&
                        opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
  if (sameFile && ::rename(s.path.c_str(), rotatedName(s.path).c_str()) != 0) {
    s.rotationBroken = true;
    tellRotationFailed(s.path, errno);
    return;
  }
  auto fresh = openLog(s.path);
  if (!fresh) {
    s.rotationBroken = true;  // the entries go on in the file already open
    writeAll(STDERR_FILENO, "mirvale: o arquivo de log nao pode ser reaberto apos a rotacao: " +
                                fresh.error().message() + "\n");
    return;
  }
  ::close(s.fd);
  s.fd = *fresh;
}

// Takes the logger's destination over; closes the log file it held, if any.
void replaceDestination(int fd, bool owns) {
  int toClose = -1;
  {
    std::lock_guard<std::mutex> lock(state().mu);
    if (state().ownsFd) toClose = state().fd;
    state().fd = fd;
    state().ownsFd = owns;
  }
  if (toClose >= 0) ::close(toClose);
}

}  // namespace

std::string formatLogEntry(const std::tm& local, std::string_view message) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string entry(stamp);
  // A final line feed ends the entry; any other control character is escaped.
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  entry.append(base::OneLine(message));
  entry.push_back('\n');
  return entry;
}

void resetLogDestinationForTest(int fd) {
  replaceDestination(fd, false);
  std::lock_guard<std::mutex> lock(state().mu);
  state().rotationLimit = kLogRotationLimit;
  state().rotationBroken = false;
}

void setLogRotationLimitForTest(std::uint64_t bytes) {
  std::lock_guard<std::mutex> lock(state().mu);
  state().rotationLimit = bytes;
}

void LogEntry(std::string_view message) {
  // The time is taken before the lock: it is when the entry was made, not when it was written.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // One entry is one line whatever the message holds: a line feed or a terminal's escape in an
  // outside text that a caller forgot to quote cannot forge an entry or reach a terminal raw.
  const std::string entry = formatLogEntry(local, message);

  std::lock_guard<std::mutex> lock(state().mu);
  if (state().fd < 0) return;
  writeAll(state().fd, entry);
  rotateIfOverLocked(state());
}

void LogAndTell(std::string_view message) {
  LogEntry(message);
  bool toFile = false;
  {
    std::lock_guard<std::mutex> lock(state().mu);
    toFile = state().ownsFd;
  }
  // Standard error already had the entry when there is no log file.
  if (!toFile) return;
  if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
  std::string line = "mirvale: ";
  line.append(base::OneLine(message));
  line.push_back('\n');
  writeAll(STDERR_FILENO, line);
}

void LogFatal(std::string_view message) {
  LogAndTell(message);
  std::exit(1);
}

void OpenLogFile(const char* path) {
  std::uint64_t limit = 0;
  {
    std::lock_guard<std::mutex> lock(state().mu);
    limit = state().rotationLimit;
  }
  // A rotation that failed here is not tried again in this run, so it is said once.
  const bool rotatable = rotateBeforeOpen(path, limit);
  auto fd = openLog(path);
  if (!fd) {
    LogEntry("nao foi possivel abrir arquivo de log: " + fd.error().message());
    return;
  }
  replaceDestination(*fd, true);
  std::lock_guard<std::mutex> lock(state().mu);
  state().path = path;
  state().rotationBroken = !rotatable;
}

void CloseLogFile() {
  int toClose = -1;
  {
    std::lock_guard<std::mutex> lock(state().mu);
    if (!state().ownsFd) return;
    toClose = state().fd;
    state().fd = -1;
    state().ownsFd = false;
  }
  (void)::close(toClose);
}

void LogStartupLine(std::string_view shellName) {
  std::string line = "Iniciando Mirvale (";
  line.append(shellName);
  line.append(")...\n");
  LogEntry(line);
}

}  // namespace mirvale::config
