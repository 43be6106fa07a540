// Tests of the program as the operator starts it: build/mirvale run as a child process in a
// temporary working directory, judged by its exit status and its log file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "desktop/child_process_for_test.h"

namespace mirvale::desktop {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;
using test::ChildProcess;
using test::ReadFile;
using test::SplitLines;
using test::TempDir;
using test::WriteFile;

constexpr auto kRunLimit = std::chrono::seconds(60);
// The start of every log-file entry: "YYYY/MM/DD HH:MM:SS ".
const std::string kStamp = "[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} ";
const std::string kDefaultGeocoderLine =
    kStamp + "Geocodificador: nominatim \\(https://nominatim\\.openstreetmap\\.org/search\\)";

// Runs the program without a display, so the window cannot open; returns its exit status.
std::optional<int> runWithoutDisplay(const TempDir& dir,
                                     std::map<std::string, std::optional<std::string>> env = {}) {
  env.emplace("DISPLAY", std::nullopt);
  env.emplace("WAYLAND_DISPLAY", std::nullopt);
  env.emplace("GDK_BACKEND", std::nullopt);
  env.emplace("QUORVANE_XML_PATH", std::nullopt);
  env.emplace("MIRVALE_NOMINATIM_URL", std::nullopt);
  env.emplace("MIRVALE_GEOCODER", std::nullopt);
  ChildProcess child(MIRVALE_PROGRAM, {}, dir.path(), env);
  EXPECT_TRUE(child.started());
  return child.Wait(kRunLimit);
}

std::vector<std::string> logLines(const TempDir& dir) {
  return SplitLines(ReadFile(dir.file("mirvale.log")).value_or(""));
}

TEST(ProgramTest, WithoutADisplayTheFailedStartIsLoggedAndExitsZero) {
  TempDir dir;
  EXPECT_EQ(runWithoutDisplay(dir), 0);
  EXPECT_THAT(logLines(dir),
              ElementsAre(MatchesRegex(kStamp + "Iniciando Mirvale \\(WebKitGTK\\)\\.\\.\\."),
                          MatchesRegex(kStamp + "Repositorio XML: Quorvane\\.xml"),
                          MatchesRegex(kDefaultGeocoderLine),
                          MatchesRegex(kStamp + "erro ao iniciar aplicacao WebKitGTK: .+")));
  // Start-up never touches the parameter file.
  EXPECT_FALSE(ReadFile(dir.file("Quorvane.xml")).has_value());
}

TEST(ProgramTest, RepositoryLineNamesTheConfiguredPath) {
  TempDir dir;
  WriteFile(dir.file(".env"), "QUORVANE_XML_PATH=/srv/dados/params.xml\n");
  EXPECT_EQ(runWithoutDisplay(dir), 0);
  std::vector<std::string> lines = logLines(dir);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_THAT(lines[1], MatchesRegex(kStamp + "Repositorio XML: /srv/dados/params\\.xml"));
}

TEST(ProgramTest, MalformedEnvFileEndsWithStatusOneBeforeAnyWindow) {
  for (const char* dotenv : {
           "LINHA SEM SEPARADOR\nQUORVANE_XML_PATH=x.xml\n",
           // The reader's message quotes this comment; it must not pass for a missing file.
           "QUORVANE_XML_PATH=x.xml\nLINHA SEM SEPARADOR\n# not found\n",
       }) {
    TempDir dir;
    WriteFile(dir.file(".env"), dotenv);
    EXPECT_EQ(runWithoutDisplay(dir), 1) << dotenv;
    EXPECT_THAT(logLines(dir),
                ElementsAre(MatchesRegex(kStamp + "Iniciando Mirvale \\(WebKitGTK\\)\\.\\.\\."),
                            MatchesRegex(kStamp + "erro ao carregar \\.env: carregando \\.env "
                                                  "\\(obrigatorio\\): unexpected character .*")))
        << dotenv;
    EXPECT_FALSE(ReadFile(dir.file("Quorvane.xml")).has_value()) << dotenv;
  }
}

TEST(ProgramTest, GeocoderSettingNamedAtStartUpOrRefusedBeforeAnyWindow) {
  struct Case {
    const char* name;
    std::optional<std::string> dotenv;
    std::optional<std::string> env;  // MIRVALE_GEOCODER
    int status;
    std::string lastLines;  // the log's lines after the start-up line, as one pattern
  } cases[] = {
      {"builtin from the environment", std::nullopt, "builtin", 0,
       kStamp + "Repositorio XML: Quorvane\\.xml\n" + kStamp +
           "Geocodificador: builtin \\(coordenadas embutidas, sem rede\\)\n" + kStamp +
           "erro ao iniciar aplicacao WebKitGTK: .+"},
      {"unknown name in .env", "MIRVALE_GEOCODER=osm\n", std::nullopt, 1,
       kStamp + "erro de configuracao: geocode: geocodificador desconhecido \"osm\" em "
                "MIRVALE_GEOCODER \\(use nominatim ou builtin\\)"},
      {"unknown name in the environment", std::nullopt, "offline", 1,
       kStamp + "erro de configuracao: geocode: geocodificador desconhecido \"offline\" em "
                "MIRVALE_GEOCODER \\(use nominatim ou builtin\\)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.dotenv) WriteFile(dir.file(".env"), *c.dotenv);
    std::map<std::string, std::optional<std::string>> env;
    if (c.env) env.emplace("MIRVALE_GEOCODER", *c.env);
    EXPECT_EQ(runWithoutDisplay(dir, env), c.status);
    std::vector<std::string> lines = logLines(dir);
    ASSERT_FALSE(lines.empty());
    EXPECT_THAT(lines[0], MatchesRegex(kStamp + "Iniciando Mirvale \\(WebKitGTK\\)\\.\\.\\."));
    std::string rest;
    for (std::size_t i = 1; i < lines.size(); ++i) rest += (i > 1 ? "\n" : "") + lines[i];
    EXPECT_THAT(rest, MatchesRegex(c.lastLines));
  }
}

TEST(ProgramTest, TwoRunsAppendToTheSameLog) {
  TempDir dir;
  EXPECT_EQ(runWithoutDisplay(dir), 0);
  std::string first = ReadFile(dir.file("mirvale.log")).value_or("");
  EXPECT_EQ(runWithoutDisplay(dir), 0);
  std::string both = ReadFile(dir.file("mirvale.log")).value_or("");
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(both.substr(0, first.size()), first);
  std::vector<std::string> lines = SplitLines(both);
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_THAT(lines[4], MatchesRegex(kStamp + "Iniciando Mirvale \\(WebKitGTK\\)\\.\\.\\."));
  EXPECT_THAT(lines[7], MatchesRegex(kStamp + "erro ao iniciar aplicacao WebKitGTK: .+"));
}

TEST(ProgramTest, UnknownArgumentsAreRefused) {
  TempDir dir;
  ChildProcess child(MIRVALE_PROGRAM, {"--port"}, dir.path(), {});
  EXPECT_EQ(child.Wait(kRunLimit), 2);
  EXPECT_FALSE(ReadFile(dir.file("mirvale.log")).has_value());
}

// True once the X server shows the program's window; false after `timeout`, or at once when the
// program in `dir` has logged that its window could not start.
bool windowAppears(const TempDir& dir, std::chrono::seconds timeout) {
  const std::string probe = "xwininfo -name Mirvale >/dev/null 2>&1";
  const auto until = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < until) {
    if (std::system(probe.c_str()) == 0) return true;
    const std::string log = ReadFile(dir.file("mirvale.log")).value_or("");
    if (log.find("erro ao iniciar") != std::string::npos) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// With a display (CTest runs these under Xvfb): SIGTERM and SIGINT close the open window as the
// operator would; the closing step runs and the exit status is 0.
TEST(ProgramWindowTest, TerminationSignalsCloseTheWindowAndExitZero) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display (run under xvfb-run)";
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    ChildProcess child(MIRVALE_PROGRAM, {}, dir.path(),
                       {{"QUORVANE_XML_PATH", std::nullopt},
                        {"MIRVALE_NOMINATIM_URL", std::nullopt},
                        {"MIRVALE_GEOCODER", std::nullopt}});
    ASSERT_TRUE(child.started());
    ASSERT_TRUE(windowAppears(dir, std::chrono::seconds(60)))
        << "no window; the log file holds:\n"
        << ReadFile(dir.file("mirvale.log")).value_or("");
    child.Signal(sig);
    EXPECT_EQ(child.Wait(kRunLimit), 0);
    // Nothing after the start-up lines: no failure, and the log was closed normally.
    EXPECT_THAT(logLines(dir),
                ElementsAre(MatchesRegex(kStamp + "Iniciando Mirvale \\(WebKitGTK\\)\\.\\.\\."),
                            MatchesRegex(kStamp + "Repositorio XML: Quorvane\\.xml"),
                            MatchesRegex(kDefaultGeocoderLine)));
  }
}

}  // namespace
}  // namespace mirvale::desktop
