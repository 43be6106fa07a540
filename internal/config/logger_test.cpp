#include "internal/config/logger.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "internal/base/env_for_test.h"
#include "internal/base/error.h"
#include "internal/base/system.h"
#include "internal/config/logger_internal.h"

namespace mirvale::config {
namespace {

namespace fs = std::filesystem;

constexpr int kStandardError = 2;

// The C runtime's descriptors, named alike on both platforms (binary mode on Windows, where a
// text-mode descriptor would add a CR before every line feed).
#ifdef _WIN32
int openForTest(const fs::path& p, bool truncate) {
  return ::_wopen(
      p.c_str(),
      _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT | (truncate ? _O_TRUNC : _O_APPEND),
      _S_IREAD | _S_IWRITE);
}
int truncateForTest(int fd) { return ::_chsize(fd, 0); }
int pipeForTest(int fds[2]) { return ::_pipe(fds, 1 << 16, _O_BINARY | _O_NOINHERIT); }
#else
int openForTest(const fs::path& p, bool truncate) {
  return ::open(p.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND), 0600);
}
int truncateForTest(int fd) { return ::ftruncate(fd, 0); }
int pipeForTest(int fds[2]) { return ::pipe(fds); }
#endif

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::string stampNow() {
  const std::time_t now = std::time(nullptr);
  return formatLogEntry(base::LocalTime(now), "").substr(0, 19);
}

// "dddd/dd/dd dd:dd:dd " at the start of `line`.
bool startsWithStamp(std::string_view line) {
  static constexpr std::string_view kShape = "dddd/dd/dd dd:dd:dd ";
  if (line.size() < kShape.size()) return false;
  for (std::size_t i = 0; i < kShape.size(); ++i) {
    const bool ok = kShape[i] == 'd' ? (line[i] >= '0' && line[i] <= '9') : line[i] == kShape[i];
    if (!ok) return false;
  }
  return true;
}

// Every test gets a temporary folder and a file standing in for standard error; the logger
// goes back to the real standard error afterwards.
class LoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = fs::temp_directory_path() /
           ("mirvale-logger-" + std::to_string(random()) + std::to_string(random()));
    ASSERT_TRUE(fs::create_directory(dir_)) << dir_;
    stderrPath_ = dir_ / "stderr";
    stderrFd_ = openForTest(stderrPath_, false);
    ASSERT_GE(stderrFd_, 0);
    resetLogDestinationForTest(stderrFd_);
  }
  void TearDown() override {
    resetLogDestinationForTest(kStandardError);
    ::close(stderrFd_);
    fs::remove_all(dir_);
  }

  // The lines of `text`, each checked to start with a time stamp, without it.
  static std::vector<std::string> messages(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      EXPECT_NE(end, std::string::npos) << "unterminated entry: " << text.substr(start);
      if (end == std::string::npos) break;
      const std::string line = text.substr(start, end - start);
      EXPECT_TRUE(startsWithStamp(line)) << line;
      out.push_back(line.size() >= 20 ? line.substr(20) : line);
      start = end + 1;
    }
    return out;
  }

  fs::path dir_;
  fs::path stderrPath_;
  int stderrFd_ = -1;
};

TEST(FormatLogEntryTest, StampMessageAndOneLineFeed) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 4;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 3;
  t.tm_sec = 41;
  static const struct {
    const char* message;
    const char* want;
  } cases[] = {
      {"Repositorio XML: Quorvane.xml", "2024/05/07 09:03:41 Repositorio XML: Quorvane.xml\n"},
      {"ends with a line feed\n", "2024/05/07 09:03:41 ends with a line feed\n"},
      // Any other control character is escaped: an entry is one line.
      {"ends with CR\r", "2024/05/07 09:03:41 ends with CR\\r\n"},
      {"two\nlines", "2024/05/07 09:03:41 two\\nlines\n"},
      {"", "2024/05/07 09:03:41 \n"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatLogEntry(t, c.message), c.want) << c.message;

  t.tm_year = 1999 - 1900;
  t.tm_mon = 11;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  t.tm_sec = 5;
  EXPECT_EQ(formatLogEntry(t, "x"), "1999/12/31 23:59:05 x\n");
}

TEST_F(LoggerTest, EntryCarriesTheTimeItWasMade) {
  const std::string before = stampNow();
  LogEntry("Repositorio XML: Quorvane.xml");
  const std::string after = stampNow();
  const std::string text = readAll(stderrPath_);
  ASSERT_EQ(messages(text), std::vector<std::string>{"Repositorio XML: Quorvane.xml"});
  const std::string stamp = text.substr(0, 19);
  EXPECT_LE(before, stamp);
  EXPECT_LE(stamp, after);
}

TEST_F(LoggerTest, StartupLineHasOneLineFeed) {
  LogStartupLine("WebKitGTK");
  const std::string text = readAll(stderrPath_);
  EXPECT_EQ(messages(text), std::vector<std::string>{"Iniciando Mirvale (WebKitGTK)..."});
  EXPECT_EQ(text.size(), 20 + std::string("Iniciando Mirvale (WebKitGTK)...\n").size());
}

TEST_F(LoggerTest, LogFileReplacesStandardErrorAndTwoOpensAppend) {
  const fs::path log = dir_ / "mirvale.log";
  std::ofstream(log, std::ios::binary) << "earlier run\n";

  OpenLogFile(log.string().c_str());
  LogEntry("primeira execucao");
  CloseLogFile();
  LogEntry("after close: dropped");
  OpenLogFile(log.string().c_str());
  LogEntry("segunda execucao");
  CloseLogFile();
  CloseLogFile();  // a second close does nothing

  const std::string text = readAll(log);
  ASSERT_TRUE(text.starts_with("earlier run\n"));
  EXPECT_EQ(messages(text.substr(12)),
            (std::vector<std::string>{"primeira execucao", "segunda execucao"}));
  EXPECT_EQ(readAll(stderrPath_), "") << "nothing goes to standard error once the file is open";
}

#ifndef _WIN32  // Windows files have no mode bits: access comes from the folder's ACL
TEST_F(LoggerTest, CreatedWithPermissionsSubjectToUmask) {
  static const struct {
    mode_t umask;
    fs::perms want;
  } cases[] = {
      {022, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read},
      {0, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
              fs::perms::group_write | fs::perms::others_read | fs::perms::others_write},
  };
  for (const auto& c : cases) {
    const fs::path log = dir_ / ("umask" + std::to_string(c.umask) + ".log");
    const mode_t old = ::umask(c.umask);
    OpenLogFile(log.string().c_str());
    ::umask(old);
    CloseLogFile();
    EXPECT_EQ(fs::status(log).permissions(), c.want) << "umask " << c.umask;
  }
}
#endif

TEST_F(LoggerTest, OpenFailureStaysOnStandardError) {
  const fs::path log = dir_ / "missing-dir" / "mirvale.log";
  OpenLogFile(log.string().c_str());
  LogEntry("depois");
  CloseLogFile();  // nothing was opened: does nothing
  LogEntry("ainda em stderr");
  EXPECT_EQ(messages(readAll(stderrPath_)),
            (std::vector<std::string>{"nao foi possivel abrir arquivo de log: open " +
                                          log.string() + ": arquivo ou pasta inexistente",
                                      "depois", "ainda em stderr"}));
}

TEST_F(LoggerTest, FatalWritesTheEntryThenExitsWithOne) {
  // On Windows the death test is a new process of this program that runs this body again, with
  // a folder of its own: the first run's log path reaches it through the environment.
  constexpr const char* kLogVariable = "MIRVALE_T_FATAL_LOG";
  if (!base::GetEnv(kLogVariable))
    base::SetEnvForTest(kLogVariable, (dir_ / "mirvale.log").string());
  const fs::path log = base::GetEnv(kLogVariable).value_or("");
  EXPECT_EXIT(
      {
        if (log.parent_path() != dir_) {  // that process's own folder, unused
          resetLogDestinationForTest(kStandardError);
          ::close(stderrFd_);
          std::error_code ignored;
          fs::remove_all(dir_, ignored);
        }
        OpenLogFile(log.string().c_str());
        LogFatal("erro ao carregar .env: carregando .env (obrigatorio): zero length string");
      },
      ::testing::ExitedWithCode(1),
      "^mirvale: erro ao carregar \\.env: carregando \\.env \\(obrigatorio\\): zero length "
      "string\n$");
  base::UnsetEnvForTest(kLogVariable);
  EXPECT_EQ(messages(readAll(log)),
            std::vector<std::string>{
                "erro ao carregar .env: carregando .env (obrigatorio): zero length string"});
}

// What `body` writes to the process's real standard error (descriptor 2).
template <typename F>
std::string realStandardError(const fs::path& capture, F body) {
  const int saved = ::dup(kStandardError);
  const int fd = openForTest(capture, true);
  ::dup2(fd, kStandardError);
  body();
  ::dup2(saved, kStandardError);
  ::close(saved);
  ::close(fd);
  return readAll(capture);
}

// A reason the operator must see reaches standard error once: beside the log file's entry, or
// as the entry itself when there is no log file.
TEST_F(LoggerTest, ToldOnStandardErrorBesideTheLogFile) {
  const fs::path log = dir_ / "mirvale.log";
  const std::string told = realStandardError(dir_ / "told", [&] {
    OpenLogFile(log.string().c_str());
    LogAndTell("erro ao iniciar aplicacao Navegador: bind 127.0.0.1:8080: Address in use");
    LogEntry("so no arquivo");
    CloseLogFile();
  });
  EXPECT_EQ(told,
            "mirvale: erro ao iniciar aplicacao Navegador: bind 127.0.0.1:8080: Address "
            "in use\n");
  EXPECT_EQ(messages(readAll(log)),
            (std::vector<std::string>{
                "erro ao iniciar aplicacao Navegador: bind 127.0.0.1:8080: Address in use",
                "so no arquivo"}));

  resetLogDestinationForTest(stderrFd_);
  const std::string once = realStandardError(dir_ / "once", [] { LogAndTell("sem arquivo"); });
  EXPECT_EQ(once, "");
  EXPECT_EQ(messages(readAll(stderrPath_)), std::vector<std::string>{"sem arquivo"});
}

#ifndef _WIN32  // a symbolic link needs a privilege on Windows, where a FIFO cannot be a file
// A mirvale.log planted by someone else is never written through: a symbolic link to the
// operator's files is refused, not followed, and a FIFO does not hang the start. Entries then
// stay on standard error, and the planted file is untouched.
TEST_F(LoggerTest, APlantedLogFileIsRefusedAndNeverWrittenThrough) {
  const fs::path victim = dir_ / "authorized_keys";
  { std::ofstream(victim, std::ios::binary) << "ssh-ed25519 AAAA dono\n"; }
  static const struct {
    const char* name;
    std::string (*plant)(const fs::path& log, const fs::path& target);  // the expected error
  } cases[] = {
      {"symbolic link",
       [](const fs::path& log, const fs::path& target) {
         fs::create_symlink(target, log);
         return "open " + log.string() + ": symbolic link refused";
       }},
      {"dangling symbolic link",
       [](const fs::path& log, const fs::path& target) {
         fs::create_symlink(target.parent_path() / "novo", log);
         return "open " + log.string() + ": symbolic link refused";
       }},
      {"FIFO",
       [](const fs::path& log, const fs::path&) {
         EXPECT_EQ(::mkfifo(log.c_str(), 0600), 0);
         return "open " + log.string() + ": not a regular file";
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path log = dir_ / "mirvale.log";
    fs::remove(log);
    ASSERT_EQ(truncateForTest(stderrFd_), 0);
    const std::string why = c.plant(log, victim);
    OpenLogFile(log.string().c_str());
    LogEntry("Repositorio XML: \"q.xml\\nssh-ed25519 AAAA intruso\"");
    CloseLogFile();
    EXPECT_EQ(messages(readAll(stderrPath_)),
              (std::vector<std::string>{"nao foi possivel abrir arquivo de log: " + why,
                                        "Repositorio XML: \"q.xml\\nssh-ed25519 AAAA intruso\""}));
    EXPECT_EQ(readAll(victim), "ssh-ed25519 AAAA dono\n");
    EXPECT_FALSE(fs::exists(dir_ / "novo"));
    resetLogDestinationForTest(stderrFd_);
  }
}
#endif

// Whatever a message holds, an entry is one line: a line feed, a carriage return or a terminal's
// escape inside it is written escaped, so no caller can forge an entry by forgetting to quote.
TEST_F(LoggerTest, AnEntryIsOneLineWhateverItsMessageHolds) {
  static const struct {
    std::string message;
    std::string want;
  } cases[] = {
      {"plain \"quoted\" and \\ kept", "plain \"quoted\" and \\ kept"},
      {"a\nb", "a\\nb"},
      {"a\r\nb", "a\\r\\nb"},
      {"ends with one line feed\n", "ends with one line feed"},
      {"two\n\n", "two\\n"},
      {"esc \x1b[2J", "esc \\x1b[2J"},
      {"csi \xC2\x9B"
       "31m",
       "csi \\u009b31m"},
      {"rlo \xE2\x80\xAE"
       "gpj.exe",
       "rlo \\u202egpj.exe"},
      {"bad \xFF byte", "bad \\xff byte"},
      {"S\xC3\xA3o Paulo", "S\xC3\xA3o Paulo"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(truncateForTest(stderrFd_), 0);
    LogEntry(c.message);
    EXPECT_EQ(messages(readAll(stderrPath_)), std::vector<std::string>{c.want}) << c.want;
  }
}

// What renaming a file onto a folder fails with: Windows refuses it as access denied.
#ifdef _WIN32
constexpr int kRenameOntoAFolder = EACCES;
#else
constexpr int kRenameOntoAFolder = EISDIR;
#endif

// A rotation that cannot happen (mirvale.log.1 is a directory) is said once on standard error,
// whether it fails at start-up or during the run; the entries go on in the open file.
TEST_F(LoggerTest, ARotationThatCannotHappenIsSaidOnceOnStandardError) {
  const fs::path log = dir_ / "mirvale.log";
  const std::string want =
      std::string("mirvale: o arquivo de log nao pode ser rodado; ele continua a crescer: ") +
      base::PathError("rename", log.string() + " " + log.string() + ".1", kRenameOntoAFolder)
          .message() +
      "\n";
  for (const bool overAtStart : {true, false}) {
    SCOPED_TRACE(overAtStart ? "over the limit at start-up" : "over the limit during the run");
    fs::remove_all(dir_ / "mirvale.log.1");
    fs::create_directory(dir_ / "mirvale.log.1");
    {
      std::ofstream(log, std::ios::binary | std::ios::trunc)
          << (overAtStart ? std::string(64, 'x') : "") << "\n";
    }
    setLogRotationLimitForTest(16);
    const std::string told = realStandardError(dir_ / "told", [&] {
      OpenLogFile(log.string().c_str());
      LogEntry("primeira entrada, longa o bastante para passar do limite");
      LogEntry("segunda");
      CloseLogFile();
    });
    EXPECT_EQ(told, want);
    const std::string text = readAll(log);
    EXPECT_NE(text.find("primeira"), std::string::npos);
    EXPECT_NE(text.find("segunda"), std::string::npos);
    resetLogDestinationForTest(stderrFd_);
  }
}

TEST_F(LoggerTest, AFileOverTheLimitAtStartUpIsMovedAside) {
  static const struct {
    const char* name;
    std::size_t size;  // of the existing log file; the limit is 100
    bool rotated;
  } cases[] = {
      {"under the limit", 99, false},
      {"at the limit", 100, false},
      {"one byte past", 101, true},
      {"far past", 5000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path log = dir_ / "mirvale.log";
    const fs::path older = dir_ / "mirvale.log.1";
    fs::remove(log);
    std::ofstream(older, std::ios::binary) << "older run\n";
    const std::string existing(c.size, 'x');
    std::ofstream(log, std::ios::binary) << existing;
    setLogRotationLimitForTest(100);
    OpenLogFile(log.string().c_str());
    CloseLogFile();
    EXPECT_EQ(readAll(older), c.rotated ? existing : "older run\n");
    EXPECT_EQ(readAll(log), c.rotated ? "" : existing);
  }
}

TEST_F(LoggerTest, PassingTheLimitDuringARunLosesNoEntry) {
  const fs::path log = dir_ / "mirvale.log";
  std::ofstream(dir_ / "mirvale.log.1", std::ios::binary) << "older run\n";
  setLogRotationLimitForTest(1000);
  OpenLogFile(log.string().c_str());
  std::vector<std::string> sent;
  // Each entry is 61 bytes: the 17th passes 1000 and is the last of the old file.
  for (int i = 0; i < 20; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "entrada %02d %s", i,
                  std::string(29, static_cast<char>('a' + i % 26)).c_str());
    sent.push_back(text);
    LogEntry(text);
  }
  CloseLogFile();
  const std::vector<std::string> older = messages(readAll(dir_ / "mirvale.log.1"));
  const std::vector<std::string> newer = messages(readAll(log));
  ASSERT_EQ(older.size(), 17u);
  std::vector<std::string> all = older;
  all.insert(all.end(), newer.begin(), newer.end());
  EXPECT_EQ(all, sent);
  EXPECT_GT(fs::file_size(dir_ / "mirvale.log.1"), 1000u);
  EXPECT_LE(fs::file_size(log), 1000u);
}

// Two programs in one folder append to the same log: when the other one has rotated it, this
// one follows to the new file instead of rotating again (which would replace the older file
// that the other has just made).
TEST_F(LoggerTest, AFileAnotherProcessRotatedIsFollowedNotRotatedAgain) {
  const fs::path log = dir_ / "mirvale.log";
  const fs::path older = dir_ / "mirvale.log.1";
  setLogRotationLimitForTest(100);
  OpenLogFile(log.string().c_str());
  LogEntry("antes");
  // The other process: its entries passed the limit and it rotated.
  std::ofstream(log, std::ios::binary | std::ios::app) << std::string(200, 'o') << "\n";
  fs::rename(log, older);
  std::ofstream(log, std::ios::binary) << "do outro processo\n";

  LogEntry("passa do limite no arquivo antigo");
  LogEntry("no arquivo novo");
  CloseLogFile();
  const std::string old = readAll(older);
  EXPECT_TRUE(old.find("antes") != std::string::npos &&
              old.find("passa do limite") != std::string::npos)
      << old;
  EXPECT_EQ(readAll(log).substr(0, 18), "do outro processo\n");
  EXPECT_EQ(messages(readAll(log).substr(18)), std::vector<std::string>{"no arquivo novo"});
}

// Entries larger than a pipe's atomic write size, from several threads into a pipe that a
// reader drains: each must arrive whole and uninterleaved.
TEST_F(LoggerTest, ConcurrentEntriesNeverInterleave) {
  int fds[2];
  ASSERT_EQ(pipeForTest(fds), 0);
  resetLogDestinationForTest(fds[1]);

  std::string received;
  std::thread reader([&] {
    char buf[8192];
    for (;;) {
      const auto n = ::read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      received.append(buf, static_cast<size_t>(n));
    }
  });

  constexpr int kThreads = 8;
  constexpr int kPerThread = 150;
  std::set<std::string> sent;
  auto message = [](int t, int i) {
    const std::size_t len = static_cast<std::size_t>((i * 7919 + t * 104729) % 20000);
    return "t" + std::to_string(t) + " i" + std::to_string(i) + " " +
           std::string(len, static_cast<char>('a' + t));
  };
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kPerThread; ++i) sent.insert(message(t, i));
  }
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([t, &message] {
      for (int i = 0; i < kPerThread; ++i) LogEntry(message(t, i));
    });
  }
  for (auto& w : writers) w.join();
  resetLogDestinationForTest(stderrFd_);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);

  const std::vector<std::string> got = messages(received);
  ASSERT_EQ(got.size(), sent.size());
  EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), sent);
}

}  // namespace
}  // namespace mirvale::config
