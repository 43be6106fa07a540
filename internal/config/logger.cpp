#include "internal/config/logger.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <mutex>
#include <string>

#include "internal/base/clock.h"
#include "internal/base/error.h"
#include "internal/base/quote.h"
#include "internal/config/log_file.h"
#include "internal/config/logger_internal.h"

namespace mirvale::config {

namespace {

struct LoggerState {
  std::mutex mu;
  // Where entries go; -1 once the log file has been closed (entries are then dropped rather than
  // written to a descriptor number that may have been reused).
  int fd = logfile::kStandardError;
  bool ownsFd = false;                              // fd is the log file opened by OpenLogFile
  std::string path;                                 // the log file's name, for its rotation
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

std::string rotatedName(const std::string& path) { return path + ".1"; }

// A rotation that cannot happen (<path>.1 a directory, a folder that refuses the rename) leaves
// the entries in the file that is open, growing; said once on standard error, the one place
// left to say it.
void tellRotationFailed(const std::string& path, int code) {
  const base::Error err = base::PathError("rename", path + " " + rotatedName(path), code);
  logfile::WriteAll(logfile::kStandardError,
                    "mirvale: o arquivo de log nao pode ser rodado; ele continua a crescer: " +
                        err.message() + "\n");
}

// Moves an existing log file that is over the limit aside before it is opened. A symbolic link
// or anything else that is not a regular file is left to the open, which refuses it. False when
// the rotation was due and failed (said on standard error).
bool rotateBeforeOpen(const std::string& path, std::uint64_t limit) {
  if (limit == 0) return true;
  const std::int64_t size = logfile::RegularFileSize(path);
  if (size >= 0 && static_cast<std::uint64_t>(size) > limit &&
      !logfile::Replace(path, rotatedName(path))) {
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
  const std::int64_t size = logfile::OpenSize(s.fd);
  if (size < 0 || static_cast<std::uint64_t>(size) <= s.rotationLimit) return;

  const bool sameFile = logfile::SameFile(s.fd, s.path);
  if (sameFile && !logfile::Replace(s.path, rotatedName(s.path))) {
    s.rotationBroken = true;
    tellRotationFailed(s.path, errno);
    return;
  }
  auto fresh = logfile::OpenAppend(s.path);
  if (!fresh) {
    s.rotationBroken = true;  // the entries go on in the file already open
    logfile::WriteAll(logfile::kStandardError,
                      "mirvale: o arquivo de log nao pode ser reaberto apos a rotacao: " +
                          fresh.error().message() + "\n");
    return;
  }
  logfile::Close(s.fd);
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
  if (toClose >= 0) logfile::Close(toClose);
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
  const std::tm local = base::LocalNow(*base::RealClock());
  // One entry is one line whatever the message holds: a line feed or a terminal's escape in an
  // outside text that a caller forgot to quote cannot forge an entry or reach a terminal raw.
  const std::string entry = formatLogEntry(local, message);

  std::lock_guard<std::mutex> lock(state().mu);
  if (state().fd < 0) return;
  logfile::WriteAll(state().fd, entry);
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
  logfile::WriteAll(logfile::kStandardError, line);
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
  auto fd = logfile::OpenAppend(path);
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
  logfile::Close(toClose);
}

void LogStartupLine(std::string_view shellName) {
  std::string line = "Iniciando Mirvale (";
  line.append(shellName);
  line.append(")...\n");
  LogEntry(line);
}

}  // namespace mirvale::config
