// Cost of one log-file entry with and without the check that rotates the file past its limit
// (one lseek after each write; the rename happens once per 10 MiB), and of formatting one entry
// as it was (the message appended as it is) and as it is (escaped to one line).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "internal/config/logger.h"
#include "internal/config/logger_internal.h"

namespace mirvale::config {
namespace {

void BM_LogEntry(benchmark::State& state) {
  char dir[] = "/tmp/mirvale-logbench-XXXXXX";
  if (::mkdtemp(dir) == nullptr) {
    state.SkipWithError("mkdtemp");
    return;
  }
  const std::string path = std::string(dir) + "/mirvale.log";
  // range(0): 1 checks for rotation (at a limit never reached here), 0 never checks.
  setLogRotationLimitForTest(state.range(0) ? 1ull << 40 : 0);
  OpenLogFile(path.c_str());
  const std::string line = "Cidade SAO JOSE DOS CAMPOS/SP: coordenadas -23.1794;-45.8869";
  for (auto _ : state) LogEntry(line);
  CloseLogFile();
  resetLogDestinationForTest(STDERR_FILENO);
  ::unlink(path.c_str());
  ::unlink((path + ".1").c_str());
  ::rmdir(dir);
}
BENCHMARK(BM_LogEntry)->Arg(0)->Arg(1)->ArgNames({"rotation_check"});

// The entry as formatted before messages were kept to one line: stamp and message appended.
std::string formatRaw(const std::tm& local, std::string_view message) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d ", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  std::string entry(stamp);
  entry.append(message);
  if (message.empty() || message.back() != '\n') entry.push_back('\n');
  return entry;
}

void BM_FormatEntry(benchmark::State& state) {
  const bool oneLine = state.range(0) != 0;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string line =
      state.range(1) != 0
          ? "Cidade S\xC3\x83O JOS\xC3\x89 DOS CAMPOS/SP: coordenadas -23.1794;-45.8869"
          : "Cidade SAO JOSE DOS CAMPOS/SP: coordenadas -23.1794;-45.8869";
  for (auto _ : state) {
    std::string entry = oneLine ? formatLogEntry(local, line) : formatRaw(local, line);
    benchmark::DoNotOptimize(entry.data());
  }
}
BENCHMARK(BM_FormatEntry)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"one_line", "accented"});

}  // namespace
}  // namespace mirvale::config

BENCHMARK_MAIN();
