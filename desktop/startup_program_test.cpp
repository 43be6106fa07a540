// The program's start-up as an operator at a terminal meets it: build/mirvale run as a child
// process in a temporary folder, judged by its exit status, its standard error and its log
// files. A start that fails says why on standard error; a .env from a stranger applies none of
// its foreign keys and leaks none of its values; the log file is rotated when it grows large.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "desktop/child_process_for_test.h"

namespace mirvale::desktop {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;
using test::ChildProcess;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr auto kWait = std::chrono::seconds(60);

struct Outcome {
  std::optional<int> status;
  std::string out;
  std::string err;
};

// The program these cases run: build/mirvale, or another build of the same program named by
// MIRVALE_CLI_PROGRAM (the Windows one), started through the command in MIRVALE_CLI_RUNNER
// (Wine), as the command line's program test does.
std::string program() {
  const char* other = std::getenv("MIRVALE_CLI_PROGRAM");
  return other != nullptr && *other != '\0' ? other : MIRVALE_PROGRAM;
}
std::string runner() {
  const char* wrapper = std::getenv("MIRVALE_CLI_RUNNER");
  return wrapper != nullptr && *wrapper != '\0' ? std::string("exec '") + wrapper + "'" : "exec";
}

class StartupProgramTest : public ::testing::Test {
 protected:
  // Runs the program with `args` and `env` over a clean environment without a display;
  // standard error goes to a file.
  Outcome run(const std::vector<std::string>& args,
              std::map<std::string, std::optional<std::string>> env = {}) {
    for (const char* k : {"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND", "QUORVANE_XML_PATH",
                          "MIRVALE_NOMINATIM_URL", "MIRVALE_GEOCODER", "MIRVALE_GEOCODER_PACING"}) {
      env.emplace(k, std::nullopt);
    }
    std::vector<std::string> shArgs{"-c", runner() + " \"$0\" \"$@\" </dev/null 2>stderr.txt",
                                    program()};
    shArgs.insert(shArgs.end(), args.begin(), args.end());
    ChildProcess child("/bin/sh", shArgs, dir_.path(), env);
    Outcome r;
    while (std::optional<std::string> line = child.ReadLine(kWait)) r.out += *line + "\n";
    r.status = child.Wait(kWait);
    r.err = ReadFile(dir_.file("stderr.txt")).value_or("");
    return r;
  }
  std::string log() { return ReadFile(dir_.file("mirvale.log")).value_or(""); }

  TempDir dir_;
};

// Every way of starting that reads the configuration: browser mode, the window and each command
// that uses the parameter file.
const std::vector<std::vector<std::string>> kStarts = {{"--serve", "--port", "0"},
                                                       {},
                                                       {"list"},
                                                       {"add", "SP", "Campinas"},
                                                       {"remove", "X - SP - CLOUD"},
                                                       {"remove-all", "--yes"},
                                                       {"restore"},
                                                       {"import", "cidades.csv"}};

std::string shown(const std::vector<std::string>& args) {
  std::string s = "mirvale";
  for (const std::string& a : args) s += " " + a;
  return s;
}

TEST_F(StartupProgramTest, AConfigurationErrorIsToldOnStandardErrorWithStatusOne) {
  static const struct {
    const char* name;
    const char* dotenv;
    const char* reason;  // standard error's line
  } cases[] = {
      {"malformed .env", "QUORVANE_XML_PATH=x.xml\nLINHA SEM SEPARADOR\nDB_PASSWORD=hunter2\n",
       "mirvale: erro ao carregar .env: carregando .env (obrigatorio): unexpected character "
       "\"\\n\" in variable name near \"LINHA SEM SEPARADOR\"\n"},
      {"unknown geocoder", "MIRVALE_GEOCODER=osm\n",
       "mirvale: erro de configuracao: geocode: geocodificador desconhecido \"osm\" em "
       "MIRVALE_GEOCODER (use nominatim ou builtin)\n"},
  };
  WriteFile(dir_.file("cidades.csv"), "SP;Campinas\n");
  for (const auto& c : cases) {
    for (const std::vector<std::string>& args : kStarts) {
      SCOPED_TRACE(std::string(c.name) + ": " + shown(args));
      std::filesystem::remove(dir_.file("mirvale.log"));
      WriteFile(dir_.file(".env"), c.dotenv);
      Outcome r = run(args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, c.reason);
      // The log file has it too, and neither holds what followed the faulty line.
      EXPECT_THAT(log(), HasSubstr(std::string(c.reason).substr(9)));
      EXPECT_THAT(log() + r.err, Not(HasSubstr("hunter2")));
      EXPECT_FALSE(std::filesystem::exists(dir_.file("Quorvane.xml")));
    }
  }
}

TEST_F(StartupProgramTest, BrowserModeOnABusyPortSaysWhyAndEndsWithStatusOne) {
  // A port held by another listener on loopback.
  const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  socklen_t len = sizeof addr;
  ASSERT_EQ(::getsockname(holder, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string port = std::to_string(ntohs(addr.sin_port));

  Outcome r = run({"--serve", "--port", port});
  ::close(holder);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.err, StartsWith("mirvale: erro ao iniciar aplicacao Browser: "));
  EXPECT_THAT(r.err, HasSubstr(port));
  EXPECT_THAT(log(), HasSubstr(" erro ao iniciar aplicacao Browser: "));
}

#if MIRVALE_HAVE_WEBKITGTK
TEST_F(StartupProgramTest, TheWindowWithoutADisplaySaysWhyAndKeepsStatusZero) {
  Outcome r = run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_THAT(r.err, StartsWith("mirvale: erro ao iniciar aplicacao WebKitGTK: "));
  EXPECT_THAT(log(), HasSubstr(" erro ao iniciar aplicacao WebKitGTK: "));
}
#endif

// A .env in an unpacked archive or a cloned folder must not run code in the program: keys other
// than the program's own are named in the log as ignored, their values never written.
TEST_F(StartupProgramTest, ForeignKeysOfDotenvAreNamedNotAppliedNorShown) {
  WriteFile(dir_.file(".env"),
            "MIRVALE_GEOCODER=builtin\n"
            "LD_PRELOAD=/nonexistent/evil-hunter2.so\n"
            "GTK_MODULES=/nonexistent/evil-hunter2.so\n"
            "DB_PASSWORD=hunter2\n");
  Outcome r = run({"list"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string text = log();
  for (const char* key : {"LD_PRELOAD", "GTK_MODULES", "DB_PASSWORD"}) {
    EXPECT_THAT(text, HasSubstr(" Chave ignorada em .env: \"" + std::string(key) +
                                "\" (so QUORVANE_XML_PATH e MIRVALE_* sao aplicadas)\n"));
  }
  EXPECT_THAT(text, HasSubstr(" Geocodificador: builtin (coordenadas embutidas, sem rede)\n"));
  EXPECT_THAT(text, Not(HasSubstr("hunter2")));
}

TEST_F(StartupProgramTest, AGeocoderAddressNeverShowsItsPassword) {
  static const struct {
    const char* name;
    std::optional<std::string> dotenv;
    std::map<std::string, std::optional<std::string>> env;
  } cases[] = {
      {"from .env", "MIRVALE_NOMINATIM_URL=https://ana:hunter2@geo.invalid/search\n", {}},
      {"from the environment",
       std::nullopt,
       {{"MIRVALE_NOMINATIM_URL", "https://ana:hunter2@geo.invalid/search"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir_.file("mirvale.log"));
    std::filesystem::remove(dir_.file(".env"));
    if (c.dotenv) WriteFile(dir_.file(".env"), *c.dotenv);
    Outcome r = run({"list"}, c.env);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(log(), HasSubstr(" Geocodificador: nominatim (https://geo.invalid/search)\n"));
    EXPECT_THAT(log() + r.err, Not(HasSubstr("hunter2")));
  }
}

// Past 10 MiB the log becomes mirvale.log.1 (replacing the older one): before the run writes
// when it is past already, or as soon as an entry of the run passes the limit, that entry being
// the old file's last. (Compared by size and ends: the files are too large to print.)
TEST_F(StartupProgramTest, ALogFilePastTenMebibytesIsRotatedAtStartUpOrDuringTheRun) {
  constexpr std::size_t kLimit = 10 * 1024 * 1024;
  WriteFile(dir_.file(".env"), "MIRVALE_GEOCODER=builtin\n");
  WriteFile(dir_.file("mirvale.log.1"), "older\n");

  const std::string past(kLimit + 1, 'x');
  WriteFile(dir_.file("mirvale.log"), past);
  Outcome r = run({"list"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string older = ReadFile(dir_.file("mirvale.log.1")).value_or("");
  EXPECT_TRUE(older == past) << "mirvale.log.1 has " << older.size() << " bytes";
  std::string fresh = log();
  EXPECT_THAT(fresh.substr(0, 100), HasSubstr(" Iniciando Mirvale (linha de comando: list)...\n"));
  EXPECT_LT(fresh.size(), 1000u);

  // At the limit exactly it stays, until the start-up line passes it.
  const std::string at(kLimit, 'y');
  WriteFile(dir_.file("mirvale.log"), at);
  r = run({"list"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string rotated = ReadFile(dir_.file("mirvale.log.1")).value_or("");
  ASSERT_GT(rotated.size(), kLimit);
  EXPECT_TRUE(rotated.compare(0, kLimit, at) == 0);
  EXPECT_THAT(rotated.substr(kLimit),
              AllOf(StartsWith("20"), HasSubstr(" Iniciando Mirvale (linha de comando: list)")));
  EXPECT_EQ(rotated.find('\n', kLimit) + 1, rotated.size()) << "one entry past the limit";
  fresh = log();
  EXPECT_THAT(fresh, HasSubstr(" Repositorio XML: Quorvane.xml\n"));
  EXPECT_THAT(fresh, Not(HasSubstr("Iniciando")));
}

}  // namespace
}  // namespace mirvale::desktop
