// What showing outside text costs where it is on a hot path: one output line per row of the
// largest parameter file (15,900 labels) as `mirvale list` writes them, raw (before) and through
// Shown (after), and the JSON of `list --json` with and without JsonPrintable.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "internal/base/quote.h"

namespace mirvale::base {
namespace {

constexpr int kRows = 15900;

// Labels as the program writes them (catalogue names, upper case, no accents), or, with
// `accented`, as a hand-edited file may hold them: every one with a non-ASCII letter.
std::vector<std::string> labels(bool accented) {
  static const char* const kNames[] = {"SAO JOSE DOS CAMPOS", "GOIANIA", "ITAJAI",
                                       "ALTA FLORESTA D'OESTE", "BOM JESUS"};
  static const char* const kSuffixes[] = {" - SP - CLOUD", " - GO - ONPREMISE - DEMO",
                                          " - SC - CLOUD - TESTE"};
  std::vector<std::string> out;
  for (int i = 0; i < kRows; ++i) {
    std::string label = kNames[i % 5];
    if (accented) label.replace(1, 1, "\xC3\x83");  // Ã
    out.push_back(label + " " + std::to_string(i) + kSuffixes[i % 3]);
  }
  return out;
}

void BM_ListLines(benchmark::State& state) {
  const bool shown = state.range(0) != 0;
  const std::vector<std::string> rows = labels(state.range(1) != 0);
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const std::string& row : rows) {
      std::string line = shown ? Shown(row) : std::string(row);
      line += '\n';
      bytes += line.size();
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_ListLines)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"shown", "accented"})
    ->Unit(benchmark::kMicrosecond);

void BM_ListJson(benchmark::State& state) {
  const bool printable = state.range(0) != 0;
  std::string json = "[";
  for (const std::string& row : labels(state.range(1) != 0)) {
    json += "{\"label\":\"" + row +
            "\",\"url\":\"https://example.test/x\",\"coordinates\":"
            "\"-23.5;-46.6\",\"environment\":\"Default\",\"deploy\":\"CLOUD\"},";
  }
  json.back() = ']';
  for (auto _ : state) {
    std::string out = printable ? JsonPrintable(json) : std::string(json);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ListJson)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"printable", "accented"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mirvale::base

BENCHMARK_MAIN();
