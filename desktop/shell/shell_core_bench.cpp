// Cost of the shell's own work per bound call, apart from transport: checking the arguments of
// a call and encoding a GetLogs-sized result (200 lines of about 60 characters) as JSON.
#include <benchmark/benchmark.h>

#include "desktop/shell/bench_object_for_test.h"
#include "desktop/shell/bound_call.h"

namespace mirvale::shell {
namespace {

using test::FullActivityLog;

void BM_EncodeFullActivityLog(benchmark::State& state) {
  const BoundResult result = std::optional<std::vector<std::string>>(FullActivityLog());
  for (auto _ : state) benchmark::DoNotOptimize(EncodeResult(result));
}
BENCHMARK(BM_EncodeFullActivityLog);

void BM_PrepareAddCityCall(benchmark::State& state) {
  BoundObject object{"App", {}};
  for (const char* name : {"ListUFs", "ListCities", "SearchCities", "ListAdded", "AddCity"}) {
    object.methods.push_back({name, 4, nullptr});
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(ParsePageCall(
        object, R"({"method":"AddCity","args":["SP","SAO JOSE DOS CAMPOS","CLOUD","Default"]})"));
  }
}
BENCHMARK(BM_PrepareAddCityCall);

}  // namespace
}  // namespace mirvale::shell

BENCHMARK_MAIN();
