// What the command line's benchmarks run against (tools/bench-cli.sh):
//   cli_bench_fixture params FILE   writes a full-size parameter file: every municipality name
//                                   pattern under three environments, 16,713 rows
//   cli_bench_fixture geocoder      a stand-in geocoding service on loopback that answers every
//                                   search at once; prints its address, serves until stdin closes
#include <httplib.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "internal/xmlrepo/file_repo.h"
#include "internal/xmlrepo/format.h"

namespace {

using namespace mirvale;

int writeParams(const std::string& path) {
  constexpr int kNames = 5571;
  const char* const kEnvs[] = {"Default", "Demo", "Teste"};
  const char* const kSuffix[] = {"", " - DEMO", " - TESTE"};
  std::vector<domain::CentralRecord> records;
  for (int i = 0; i < kNames; ++i) {
    for (int env = 0; env < 3; ++env) {
      const std::string name = "MUNICIPIO " + std::to_string(i);
      records.push_back({name + " - SP - ONPREMISE" + kSuffix[env],
                         "https://onprem.example/municipio-" + std::to_string(i) + "-sp",
                         "-23.5505;-46.6333", kEnvs[env], "ONPREMISE"});
    }
  }
  std::remove(path.c_str());
  if (base::Error err = xmlrepo::NewFileRepo(path)->AddMany(records)) {
    std::cerr << err.message() << "\n";
    return 1;
  }
  return 0;
}

int serveGeocoder() {
  httplib::Server server;
  server.Get("/search", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"([{"lat":"-23.5","lon":"-46.6"}])", "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread stopper([&server] {
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    server.stop();
  });
  std::cout << "http://127.0.0.1:" << port << "/search" << std::endl;
  server.listen_after_bind();
  stopper.join();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string what = argc > 1 ? argv[1] : "";
  if (what == "params" && argc == 3) return writeParams(argv[2]);
  if (what == "geocoder" && argc == 2) return serveGeocoder();
  std::cerr << "uso: cli_bench_fixture params ARQUIVO | geocoder\n";
  return 2;
}
