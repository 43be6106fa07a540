// SearchCities against the per-call algorithm it replaces, query by query over a mixed set,
// plus the one-time cost of preparing the search index. After the run, a summary gives the
// median time per query of each and the ratio of the medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "internal/cities/catalog.h"
#include "internal/search/filter_for_test.h"
#include "internal/search/query_mix.h"
#include "internal/search/search.h"
#include "internal/search/search_index.h"

namespace mirvale::search {
namespace {

void BM_SearchCities(benchmark::State& state, const char* query) {
  SearchCities(query);  // the first call builds the index; measure the steady state
  for (auto _ : state) benchmark::DoNotOptimize(SearchCities(query));
}

void BM_PerCall(benchmark::State& state, const char* query) {
  for (auto _ : state) benchmark::DoNotOptimize(searchCitiesPerCall(query));
}

void BM_IndexBuild(benchmark::State& state) {
  for (auto _ : state) {
    SearchIndex index(cities::fetchAllCities());
    benchmark::DoNotOptimize(index);
  }
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n == 0 ? 0 : (n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
}

// Collects the time per query of each run (by name prefix) to print medians at the end.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.iterations == 0) continue;
      const std::string name = r.benchmark_name();
      const std::string group = name.substr(0, name.find('/'));
      real_[group].push_back(r.GetAdjustedRealTime() * unitToMicros(r.time_unit));
      cpu_[group].push_back(r.GetAdjustedCPUTime() * unitToMicros(r.time_unit));
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nqueries: %zu\n", real_["BM_SearchCities"].size());
    summarize("real", real_);
    summarize("cpu", cpu_);
  }

 private:
  static double unitToMicros(benchmark::TimeUnit u) {
    switch (u) {
      case benchmark::kNanosecond: return 1e-3;
      case benchmark::kMicrosecond: return 1;
      case benchmark::kMillisecond: return 1e3;
      default: return 1e6;
    }
  }
  using Times = std::map<std::string, std::vector<double>>;

  static void summarize(const char* clock, Times& t) {
    const double fast = median(t["BM_SearchCities"]);
    const double slow = median(t["BM_PerCall"]);
    std::printf("%s time: median SearchCities %.2f us, median per-call algorithm %.2f us", clock,
                fast, slow);
    if (fast > 0) std::printf(", ratio of medians %.1fx", slow / fast);
    std::printf("\n");
  }

  Times real_, cpu_;
};

}  // namespace
}  // namespace mirvale::search

int main(int argc, char** argv) {
  using namespace mirvale::search;
  for (std::size_t i = 0; i < std::size(kQueryMix); ++i) {
    const std::string label = std::to_string(i) + ":" + std::string(kQueryMix[i]).substr(0, 24);
    benchmark::RegisterBenchmark(("BM_SearchCities/" + label).c_str(), BM_SearchCities,
                                 kQueryMix[i])
        ->Unit(benchmark::kMicrosecond);
  }
  for (std::size_t i = 0; i < std::size(kQueryMix); ++i) {
    const std::string label = std::to_string(i) + ":" + std::string(kQueryMix[i]).substr(0, 24);
    benchmark::RegisterBenchmark(("BM_PerCall/" + label).c_str(), BM_PerCall, kQueryMix[i])
        ->Unit(benchmark::kMicrosecond);
  }
  benchmark::RegisterBenchmark("BM_IndexBuild", BM_IndexBuild)->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
