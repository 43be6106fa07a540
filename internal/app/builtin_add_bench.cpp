// An add with the built-in geocoder, from the service call to the row written, on a full-size
// parameter file: 5,571 names x 3 environments = 16,713 rows, on a real file in /tmp. Each
// iteration adds one catalogue city; the file is put back, untimed, before the next.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "internal/app/service.h"
#include "internal/geocode/builtin_client.h"
#include "internal/xmlrepo/file_repo.h"

namespace mirvale::app {
namespace {

// Rows in the file's own layout and key order, names unlike any catalogue name so that every
// add is new.
std::string fullSizeFile() {
  static const char* const kWords[] = {"SAO",  "JOSE", "DOS",   "CAMPOS", "SANTA", "RITA",
                                       "NOVA", "BOA",  "VISTA", "DO",     "SUL",   "ALTO"};
  static const char* const kEnvs[] = {"Default", "Demo", "Teste"};
  static const char* const kSuffix[] = {"", " - DEMO", " - TESTE"};
  std::vector<std::pair<std::string, std::string>> rows;  // record key, row
  for (int i = 0; i < 5571; ++i) {
    const std::string name =
        std::string(kWords[i % 12]) + " " + kWords[(i / 12) % 12] + " " + std::to_string(i);
    for (int env = 0; env < 3; ++env) {
      std::string envKey = kEnvs[env];
      std::transform(envKey.begin(), envKey.end(), envKey.begin(),
                     [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
      rows.emplace_back(name + '\x1f' + envKey,
                        "  <Table>\n    <Cidade>" + name + " - SP - ONPREMISE" + kSuffix[env] +
                            "</Cidade>\n    <Url>https://onprem.example/c-" + std::to_string(i) +
                            "</Url>\n    <Mapa>-23.5505;-46.6333</Mapa>\n    <Ambiente>" +
                            kEnvs[env] +
                            "</Ambiente>\n    <TipoImplantacao>ONPREMISE</TipoImplantacao>\n"
                            "  </Table>\n");
    }
  }
  std::sort(rows.begin(), rows.end());
  std::string file = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NewDataSet>\n";
  for (const auto& row : rows) file += row.second;
  return file + "</NewDataSet>";
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

void BM_AddWithBuiltinGeocoder(benchmark::State& state) {
  char dirTemplate[] = "/tmp/mirvale-add-bench-XXXXXX";
  if (::mkdtemp(dirTemplate) == nullptr) {
    state.SkipWithError("mkdtemp failed");
    return;
  }
  const std::string dir = dirTemplate;
  const std::string path = dir + "/Quorvane.xml";
  const std::string original = fullSizeFile();
  writeFile(path, original);

  auto svc = NewService(xmlrepo::NewFileRepo(path), geocode::NewBuiltinClient(), nullptr);
  const base::Context ctx = base::Context::Background();
  // The catalogue and the seat table are read once per process, by the first add.
  if (base::Error err = svc->AddCity(ctx, "SP", "SAO PAULO", "CLOUD", "Default")) {
    state.SkipWithError(err.message().c_str());
  }
  for (auto _ : state) {
    state.PauseTiming();
    writeFile(path, original);
    state.ResumeTiming();
    if (base::Error err = svc->AddCity(ctx, "SP", "SAO JOSE DOS CAMPOS", "CLOUD", "Default")) {
      state.SkipWithError(err.message().c_str());
      break;
    }
  }
  std::remove(path.c_str());
  std::remove((path + ".bak").c_str());
  ::rmdir(dir.c_str());
}
BENCHMARK(BM_AddWithBuiltinGeocoder)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirvale::app

BENCHMARK_MAIN();
