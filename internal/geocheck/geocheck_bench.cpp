// The check's cost: building the seat index, and checking the largest file (every
// municipality in three environments).
#include <benchmark/benchmark.h>

#include <vector>

#include "internal/cities/seat_coordinates.h"
#include "internal/domain/label.h"
#include "internal/domain/record.h"
#include "internal/domain/url.h"
#include "internal/geocheck/check.h"
#include "internal/geocheck/seat_index.h"

namespace {

using namespace mirvale;

void BM_BuildSeatIndex(benchmark::State& state) {
  const cities::SeatTable& table = cities::BuiltinSeatTable();
  for (auto _ : state) benchmark::DoNotOptimize(geocheck::SeatIndex::build(table));
}
BENCHMARK(BM_BuildSeatIndex)->Unit(benchmark::kMillisecond);

std::vector<domain::CentralRecord> largestFile() {
  std::vector<domain::CentralRecord> rows;
  const geocheck::SeatIndex& seats = geocheck::BuiltinSeatIndex();
  for (std::size_t i = 0; i < seats.size(); ++i) {
    const geocheck::Seat& s = seats.seat(i);
    for (const char* env : {"Default", "Demo", "Teste"}) {
      domain::CentralRecord r;
      r.City = domain::formatDisplayCity(s.name, s.uf, "CLOUD", env);
      // Every third row a few kilometres off, so the nearest-seat search runs too.
      r.Map = domain::BuildMap(s.at.lat + (rows.size() % 3 == 0 ? 0.05 : 0), s.at.lon);
      rows.push_back(std::move(r));
    }
  }
  return rows;
}

void BM_CheckLargestFile(benchmark::State& state) {
  const std::vector<domain::CentralRecord> rows = largestFile();
  for (auto _ : state) {
    std::size_t flagged = 0;
    for (const domain::CentralRecord& r : rows) flagged += geocheck::CheckRow(r).flagged();
    benchmark::DoNotOptimize(flagged);
  }
  state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_CheckLargestFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
