// Cost of the built-in geocoder: reading the compiled-in seat table (paid once, by the first
// call) and one answer afterwards.
#include <benchmark/benchmark.h>

#include "internal/cities/catalog_text.h"
#include "internal/cities/seat_table.h"
#include "internal/geocode/builtin_client.h"

namespace mirvale::geocode {
namespace {

void BM_SeatTableLoad(benchmark::State& state) {
  for (auto _ : state) {
    cities::SeatTable t = cities::SeatTable::load(cities::compiledSeatText());
    benchmark::DoNotOptimize(t);
  }
}
BENCHMARK(BM_SeatTableLoad)->Unit(benchmark::kMillisecond);

void BM_BuiltinGeocode(benchmark::State& state) {
  BuiltinClient client;
  const base::Context ctx = base::Context::Background();
  (void)client.Geocode(ctx, "SAO PAULO", "SP");  // the table is read outside the loop
  for (auto _ : state) {
    auto got = client.Geocode(ctx, "SAO JOSE DOS CAMPOS", "SP");
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_BuiltinGeocode)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mirvale::geocode

BENCHMARK_MAIN();
