// Benchmark support: a GetLogs-like bound method whose answer is as large as the activity log
// can grow (200 lines of about 60 characters), copied on every call as the real one is, and
// per-call latency percentiles reported as benchmark counters.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace mirvale::shell::test {

inline std::vector<std::string> FullActivityLog() {
  std::vector<std::string> lines;
  for (int i = 0; i < 200; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "[14:05:%02d] Cidade SAO JOSE DOS CAMPOS/SP adicionada. %03d",
                  i % 60, i);
    lines.emplace_back(line);
  }
  return lines;
}

// Adds p50/p90/p99 (microseconds) of the per-call samples to the benchmark's counters.
inline void ReportPercentiles(benchmark::State& state, std::vector<double> micros) {
  if (micros.empty()) return;
  std::sort(micros.begin(), micros.end());
  auto at = [&](double q) {
    return micros[static_cast<std::size_t>(q * static_cast<double>(micros.size() - 1))];
  };
  state.counters["p50_us"] = at(0.50);
  state.counters["p90_us"] = at(0.90);
  state.counters["p99_us"] = at(0.99);
}

}  // namespace mirvale::shell::test
