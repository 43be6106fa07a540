// Cost of what the bound AddCity checks before the service sees a call (control characters,
// the deploy and environment types), beside the cheapest add that reaches the service: one that
// the service refuses as a duplicate after the catalogue and the list of rows (in memory, no
// geocoding, no file). And the map's data (GetMapData's answer, the file already read) for a
// small file and the largest. And a removal undone, over a real file and its history, through
// App (which notes what "Desfazer" may undo) and through the service alone.
#include <benchmark/benchmark.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>

#include "desktop/app.h"
#include "desktop/map_data.h"
#include "internal/app/arguments.h"
#include "internal/app/fakes_for_test.h"
#include "internal/app/service.h"
#include "internal/geocheck/largest_file_for_test.h"
#include "internal/xmlrepo/file_repo.h"
#include "internal/xmlrepo/format.h"

namespace mirvale::desktop {
namespace {

void BM_CheckAddArguments(benchmark::State& state) {
  const std::string city = state.range(0) == 0 ? "SAO JOSE DOS CAMPOS" : std::string(200, 'A');
  for (auto _ : state) {
    base::Error err = app::CheckAddArguments("SP", city, "ONPREMISE", "Teste");
    benchmark::DoNotOptimize(err);
  }
}
BENCHMARK(BM_CheckAddArguments)->Arg(0)->Arg(1)->ArgNames({"long_city"});

void BM_ServiceAddRefusedAsDuplicate(benchmark::State& state) {
  auto repo = std::make_shared<app::test::FakeRepo>(std::vector<domain::CentralRecord>{
      app::test::row("SAO JOSE DOS CAMPOS - SP - ONPREMISE - TESTE", "Teste")});
  auto svc = app::NewService(repo, std::make_shared<app::test::FakeGeocoder>(), app::Logger());
  const base::Context ctx = base::Context::Background();
  for (auto _ : state) {
    base::Error err = svc->AddCity(ctx, "SP", "SAO JOSE DOS CAMPOS", "ONPREMISE", "Teste");
    benchmark::DoNotOptimize(err);
  }
}
BENCHMARK(BM_ServiceAddRefusedAsDuplicate);

void BM_MapData(benchmark::State& state) {
  std::vector<domain::CentralRecord> rows = geocheck::test::LargestFileRows();
  rows.resize(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = MapDataJson(rows, "");
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MapData)->Arg(3)->Arg(16713)->ArgNames({"rows"})->Unit(benchmark::kMillisecond);

// The bound call as the page makes it when the file has not changed since the last opening: the
// rows listed (kept in memory by the repository) and compared with those of the last answer.
void BM_GetMapDataUnchanged(benchmark::State& state) {
  std::vector<domain::CentralRecord> rows = geocheck::test::LargestFileRows();
  rows.resize(static_cast<std::size_t>(state.range(0)));
  auto repo = std::make_shared<app::test::FakeRepo>(std::move(rows));
  App application(app::NewService(repo, std::make_shared<app::test::FakeGeocoder>(), {}));
  std::size_t bytes = application.GetMapData().size();
  for (auto _ : state) {
    std::string text = application.GetMapData();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_GetMapDataUnchanged)
    ->Arg(3)
    ->Arg(16713)
    ->ArgNames({"rows"})
    ->Unit(benchmark::kMillisecond);

// A removal and its undoing at a file of `rows` rows whose history is full (50 versions):
// through App when `app` is 1 (RemoveCity, Undo), else through the service (RemoveCity,
// RestoreVersion of the newest version).
void BM_RemoveUndone(benchmark::State& state) {
  namespace fs = std::filesystem;
  std::vector<domain::CentralRecord> rows = geocheck::test::LargestFileRows();
  rows.resize(static_cast<std::size_t>(state.range(0)) - 1);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].EnvType = std::array{"Default", "Demo", "Teste"}[i % 3];
    rows[i].DeployType = "CLOUD";
  }
  rows.push_back({"ZZZ BENCH - SP - CLOUD - DEMO", "https://zzz", "-23.5;-46.6", "Demo", "CLOUD"});
  rows = xmlrepo::dedupTables(std::move(rows));
  const fs::path dir = fs::temp_directory_path() / "mirvale-undo-bench";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "Quorvane.xml").string();
  {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    const std::string bytes = xmlrepo::writeTables(rows).value();
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  auto repo = xmlrepo::NewFileRepo(path);
  auto svc = app::NewService(repo, std::make_shared<app::test::FakeGeocoder>(), app::Logger());
  App application(svc);
  const std::string label = "ZZZ BENCH - SP - CLOUD - DEMO";
  const bool throughApp = state.range(1) == 1;
  for (int i = 0; i < 25; ++i) {  // fills the history
    base::Error err = svc->RemoveCity(label);
    if (!err) err = svc->RestoreVersion(repo->History().value().front().id);
    if (err) {
      state.SkipWithError(err.message().c_str());
      return;
    }
  }
  for (auto _ : state) {
    if (throughApp) {
      benchmark::DoNotOptimize(application.RemoveCity(label));
      benchmark::DoNotOptimize(application.Undo());
    } else {
      benchmark::DoNotOptimize(svc->RemoveCity(label));
      benchmark::DoNotOptimize(svc->RestoreVersion(repo->History().value().front().id));
    }
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_RemoveUndone)
    ->ArgsProduct({{3, 16713}, {0, 1}})
    ->ArgNames({"rows", "app"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirvale::desktop

BENCHMARK_MAIN();
