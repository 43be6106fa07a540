// Cost of the catalogue's one-time load: decoding the compiled-in text and building the indexes.
#include <benchmark/benchmark.h>

#include "internal/cities/catalog_index.h"
#include "internal/cities/catalog_text.h"

namespace mirvale::cities {
namespace {

void BM_CatalogLoad(benchmark::State& state) {
  for (auto _ : state) {
    Catalog c = Catalog::load(compiledCatalogText());
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_CatalogLoad)->Unit(benchmark::kMillisecond);

void BM_CatalogDecodeOnly(benchmark::State& state) {
  for (auto _ : state) {
    auto entries = decodeCatalog(compiledCatalogText());
    benchmark::DoNotOptimize(entries);
  }
}
BENCHMARK(BM_CatalogDecodeOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirvale::cities

BENCHMARK_MAIN();
