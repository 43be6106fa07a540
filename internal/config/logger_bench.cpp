// Cost of one log-file entry with and without the check that rotates the file past its limit
// (one lseek after each write; the rename happens once per 10 MiB).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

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

}  // namespace
}  // namespace mirvale::config

BENCHMARK_MAIN();
