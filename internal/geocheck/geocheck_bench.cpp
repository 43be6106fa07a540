// The check's cost: building the seat index, and checking the largest file (every
// municipality in three environments).
#include <benchmark/benchmark.h>

#include <vector>

#include "internal/cities/seat_coordinates.h"
#include "internal/domain/record.h"
#include "internal/geocheck/check.h"
#include "internal/geocheck/largest_file_for_test.h"
#include "internal/geocheck/seat_index.h"

namespace {

using namespace mirvale;

// The table is fetched outside the loop, so only SeatIndex::build is timed. DoNotOptimize keeps
// each built index from being discarded.
void BM_BuildSeatIndex(benchmark::State& state) {
  const cities::SeatTable& table = cities::BuiltinSeatTable();
  for (auto _ : state) benchmark::DoNotOptimize(geocheck::SeatIndex::build(table));
}
BENCHMARK(BM_BuildSeatIndex)->Unit(benchmark::kMillisecond);

// Rows are built before timing. Reaches are cached inside the shared index, so the first iteration
// also pays for computing them, and later iterations do not.
void BM_CheckLargestFile(benchmark::State& state) {
  const std::vector<domain::CentralRecord> rows = geocheck::test::LargestFileRows();
  for (auto _ : state) {
    std::size_t flagged = 0;
    // Summing flagged() uses every verdict, so no CheckRow call can be optimised away.
    for (const domain::CentralRecord& r : rows) flagged += geocheck::CheckRow(r).flagged();
    benchmark::DoNotOptimize(flagged);
  }
  state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_CheckLargestFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
