#include "internal/config/logger.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "internal/base/error.h"
#include "internal/config/logger_internal.h"

namespace mirvale::config {

namespace {

struct LoggerState {
  std::mutex mu;
  // Where entries go; -1 once the log file has been closed (entries are then dropped rather than
  // written to a descriptor number that may have been reused).
  int fd = STDERR_FILENO;
  bool ownsFd = false;  // fd is the log file opened by OpenLogFile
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
  entry.append(message);
  if (message.empty() || message.back() != '\n') entry.push_back('\n');
  return entry;
}

void resetLogDestinationForTest(int fd) { replaceDestination(fd, false); }

void LogEntry(std::string_view message) {
  // The time is taken before the lock: it is when the entry was made, not when it was written.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string entry = formatLogEntry(local, message);

  std::lock_guard<std::mutex> lock(state().mu);
  if (state().fd >= 0) writeAll(state().fd, entry);
}

void LogFatal(std::string_view message) {
  LogEntry(message);
  std::exit(1);
}

void OpenLogFile(const char* path) {
  const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    const base::Error err = base::PathError("open", path, errno);
    LogEntry("nao foi possivel abrir arquivo de log: " + err.message());
    return;
  }
  replaceDestination(fd, true);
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
