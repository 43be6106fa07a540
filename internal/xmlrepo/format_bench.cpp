// Reading, listing and writing a parameter file of realistic size, beside a bare expat parse of
// the same bytes (the floor that reading is measured against).
//
// The file: 5,571 distinct synthetic municipality names (the catalogue's count) under each of the
// three environments, 16,713 rows, with labels, URLs and coordinates built by the domain rules.
#include <expat.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "internal/domain/label.h"
#include "internal/domain/url.h"
#include "internal/xmlrepo/format.h"

namespace mirvale::xmlrepo {
namespace {

constexpr int kNames = 5571;

// Builds names from the three word lists with a fixed seed, so every run gets the same names, and
// the std::set drops repeats and hands them back in byte order. The lists allow only 14 × 16 × 12
// = 2,688 names on their own, fewer than kNames, so the optional number is what lets the loop end.
std::vector<std::string> syntheticNames() {
  static const char* const kFirst[] = {"SAO",   "SANTA", "NOVA", "ALTA",  "BOM",   "PORTO", "CAMPO",
                                       "SERRA", "RIO",   "VILA", "MONTE", "LAGOA", "BARRA", "POCO"};
  static const char* const kSecond[] = {
      "JOSE", "MARIA",   "FLORESTA", "JESUS", "ALEGRE", "VERDE",   "BRANCO",  "GRANDE",
      "AZUL", "REDONDO", "BONITO",   "NOVO",  "PRETO",  "FORMOSO", "DOURADO", "CLARO"};
  static const char* const kThird[] = {
      "",       " DOS CAMPOS", " D'OESTE",        " DO SUL",   " DO NORTE", " DAS PALMEIRAS",
      "-MIRIM", " DA SERRA",   " (CAMPO GRANDE)", " DE MINAS", " DO PARA",  " PAULISTA"};
  std::mt19937 rng(7);
  std::set<std::string> names;
  while (names.size() < kNames) {
    std::string name = std::string(kFirst[rng() % std::size(kFirst)]) + " " +
                       kSecond[rng() % std::size(kSecond)] + kThird[rng() % std::size(kThird)];
    // About one name in four gets a suffix from " 10" to " 99", since rng() % 90 + 10 spans
    // 10..99.
    if (rng() % 4 == 0) name += " " + std::to_string(rng() % 90 + 10);
    names.insert(std::move(name));
  }
  return {names.begin(), names.end()};
}

const std::string& fileBytes() {
  // Built once, on the first call, and shared by every benchmark; each caller makes that call
  // before its timed loop, so building is never measured.
  static const std::string bytes = [] {
    static const char* const kUFs[] = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO",
                                       "MA", "MT", "MS", "MG", "PA", "PB", "PR", "PE", "PI",
                                       "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};
    static const char* const kEnvs[] = {"Default", "Demo", "Teste"};
    // A seed of its own keeps the states, deploy types and coordinates the same from run to run.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> lat(-33.75, 5.27), lon(-73.99, -34.79);
    std::vector<domain::CentralRecord> rows;
    for (const std::string& name : syntheticNames()) {
      // One state per name, shared by its three environment rows; the deploy type is drawn again
      // for each row.
      const char* uf = kUFs[rng() % std::size(kUFs)];
      for (const char* env : kEnvs) {
        const char* deploy = rng() % 2 ? "CLOUD" : "ONPREMISE";
        rows.push_back(domain::CentralRecord{domain::formatDisplayCity(name, uf, deploy, env),
                                             domain::BuildURL(name, uf, deploy, env),
                                             domain::BuildMap(lat(rng), lon(rng)), env, deploy});
      }
    }
    // Deduplicating before writing gives a file in key order with one row per key; value() throws
    // std::bad_expected_access if the writer fails.
    return writeTables(dedupTables(rows)).value();
  }();
  return bytes;
}

void BM_BareExpatParse(benchmark::State& state) {
  const std::string& bytes = fileBytes();
  for (auto _ : state) {
    // A fresh parser with no handlers each iteration, so the time is expat's tokenizing alone;
    // XML_TRUE marks the buffer as the whole document.
    XML_Parser p = XML_ParserCreate("UTF-8");
    const XML_Status status = XML_Parse(p, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE);
    benchmark::DoNotOptimize(status);
    XML_ParserFree(p);
  }
  // Throughput is counted in input bytes.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_BareExpatParse)->Unit(benchmark::kMillisecond);

void BM_ReadTables(benchmark::State& state) {
  const std::string& bytes = fileBytes();
  for (auto _ : state) {
    auto rows = readTables(bytes);
    benchmark::DoNotOptimize(rows);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadTables)->Unit(benchmark::kMillisecond);

void BM_ReadTablesAndList(benchmark::State& state) {
  const std::string& bytes = fileBytes();
  std::size_t listed = 0;
  for (auto _ : state) {
    auto rows = readTables(bytes);
    // The const overload of dedupTables copies the rows, so that copy is part of what is timed.
    auto records = dedupTables(rows.value());
    listed = records.size();
    benchmark::DoNotOptimize(records);
  }
  // Holds the count from the last iteration; every iteration reads the same bytes, so all counts
  // match.
  state.counters["rows"] = static_cast<double>(listed);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ReadTablesAndList)->Unit(benchmark::kMillisecond);

void BM_DedupAndWrite(benchmark::State& state) {
  // Parsed once, outside the loop, so only deduplication and writing are timed, on rows already in
  // key order.
  const std::vector<domain::CentralRecord> rows = readTables(fileBytes()).value();
  std::size_t size = 0;
  for (auto _ : state) {
    auto out = writeTables(dedupTables(rows));
    size = out->size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(size);
  // Throughput here is counted in output bytes, unlike the reading benchmarks.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}
BENCHMARK(BM_DedupAndWrite)->Unit(benchmark::kMillisecond);

// The same for rows in no particular order (a file written by another program, or after a
// change), so that the sort of the keys is included.
void BM_DedupAndWriteShuffled(benchmark::State& state) {
  std::vector<domain::CentralRecord> rows = readTables(fileBytes()).value();
  // The fixed seed gives the same order on every run.
  std::shuffle(rows.begin(), rows.end(), std::mt19937(3));
  for (auto _ : state) {
    auto out = writeTables(dedupTables(rows));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_DedupAndWriteShuffled)->Unit(benchmark::kMillisecond);

// The common change: a file in key order with one new row at its end, as an add leaves it.
void BM_DedupAndWriteAfterAdd(benchmark::State& state) {
  std::vector<domain::CentralRecord> rows = readTables(fileBytes()).value();
  // No synthetic name starts with ITAJAI, so this key is new; it sorts after the CAMPO names and
  // before the LAGOA names, and deduplication must move it from the end of the rows into the
  // middle.
  rows.push_back(domain::CentralRecord{domain::formatDisplayCity("ITAJAI", "SC", "CLOUD", "Demo"),
                                       domain::BuildURL("ITAJAI", "SC", "CLOUD", "Demo"),
                                       domain::BuildMap(-26.9, -48.66), "Demo", "CLOUD"});
  for (auto _ : state) {
    auto out = writeTables(dedupTables(rows));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_DedupAndWriteAfterAdd)->Unit(benchmark::kMillisecond);

// The two halves of BM_DedupAndWrite, apart.
void BM_DedupOnly(benchmark::State& state) {
  const std::vector<domain::CentralRecord> rows = readTables(fileBytes()).value();
  for (auto _ : state) {
    auto out = dedupTables(rows);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_DedupOnly)->Unit(benchmark::kMillisecond);

void BM_WriteOnly(benchmark::State& state) {
  // Deduplicated once here, so writeTables gets the same rows as in BM_DedupAndWrite without the
  // deduplication cost.
  const std::vector<domain::CentralRecord> rows = dedupTables(readTables(fileBytes()).value());
  for (auto _ : state) {
    auto out = writeTables(rows);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_WriteOnly)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirvale::xmlrepo

// Supplies main, which runs every benchmark registered above.
BENCHMARK_MAIN();
