// The repository's operations on a full-size parameter file: every municipality of the country
// under three environments (5,571 synthetic names x 3 = 16,713 rows), on a real file.
//
// The *_NoFlush variants run over an environment whose file and directory flushes do nothing,
// which shows the cost of the work itself apart from the storage's flush latency.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "internal/xmlrepo/file_repo.h"
#include "internal/xmlrepo/format.h"
#include "internal/xmlrepo/fs_env.h"
#include "internal/xmlrepo/repo_test_util.h"

namespace mirvale::xmlrepo {
namespace {

constexpr int kNames = 5571;
const char* const kUFs[] = {"AC", "AL", "AP", "AM", "BA", "CE", "DF", "ES", "GO",
                            "MA", "MT", "MS", "MG", "PA", "PB", "PR", "PE", "PI",
                            "RJ", "RN", "RS", "RO", "RR", "SC", "SP", "SE", "TO"};
const char* const kEnvs[] = {"Default", "Demo", "Teste"};

std::string NameOf(int i) {
  // Distinct, catalogue-like names: words, an apostrophe now and then, varying lengths.
  static const char* const kWords[] = {"SAO",     "JOSE", "DOS", "CAMPOS", "SANTA", "RITA",
                                       "D'OESTE", "NOVA", "BOA", "VISTA",  "DO",    "SUL"};
  std::string name = kWords[i % 12];
  name += " ";
  name += kWords[(i / 12) % 12];
  name += " " + std::to_string(i);
  return name;
}

domain::CentralRecord RecordOf(int i, int env, const char* deploy) {
  std::string label = NameOf(i) + " - " + kUFs[i % 27] + " - " + deploy;
  if (env != 0) label += env == 1 ? " - DEMO" : " - TESTE";
  return {label, "https://onprem.example/city-" + std::to_string(i) + "-" + std::to_string(env),
          "-23.5505;-46.6333", kEnvs[env], deploy};
}

// Flushes that do nothing: the rest of the write is unchanged.
class NoFlushEnv : public FsEnvWrapper {
 public:
  NoFlushEnv() : FsEnvWrapper(DefaultFsEnv()) {}
  base::Error Sync(const FileHandle&) override { return {}; }
  base::Error SyncDir(const std::string&) override { return {}; }
};

// A scratch directory holding the full-size file, and its bytes to restore it.
class Fixture {
 public:
  Fixture() {
    std::vector<xmlTable> rows;
    for (int i = 0; i < kNames; ++i) {
      for (int env = 0; env < 3; ++env)
        rows.push_back(recordToTable(RecordOf(i, env, "ONPREMISE")));
    }
    rows = dedupTables(rows);
    if (rows.size() != static_cast<std::size_t>(kNames) * 3) std::abort();
    bytes = writeTables(rows).value();
    testing::WriteBytes(path, bytes);
  }
  testing::ScratchDir dir;
  std::string path = dir.file("Quorvane.xml");
  std::string bytes;
};

void Check(benchmark::State& state, const base::Error& err) {
  if (err) state.SkipWithError(err.message().c_str());
}

void BM_List(benchmark::State& state) {
  Fixture f;
  auto repo = NewFileRepo(f.path);
  for (auto _ : state) {
    auto listed = repo->List();
    if (!listed || listed->size() != static_cast<std::size_t>(kNames) * 3) {
      state.SkipWithError("list failed");
      break;
    }
    benchmark::DoNotOptimize(listed);
  }
  state.counters["bytes"] = static_cast<double>(f.bytes.size());
}

// Replaces one row (the deploy type changes), so the file keeps its size.
void RunAdd(benchmark::State& state, FsEnv* env) {
  Fixture f;
  auto repo = NewFileRepo(f.path, env);
  int n = 0;
  for (auto _ : state) {
    ++n;
    Check(state, repo->Add(RecordOf((n * 7919) % kNames, n % 3, n % 2 ? "CLOUD" : "ONPREMISE")));
  }
}
void BM_Add(benchmark::State& state) { RunAdd(state, DefaultFsEnv()); }
void BM_Add_NoFlush(benchmark::State& state) {
  NoFlushEnv env;
  RunAdd(state, &env);
}

// Removes one row from the full file; the file is restored outside the timed part.
void RunRemove(benchmark::State& state, FsEnv* env) {
  Fixture f;
  auto repo = NewFileRepo(f.path, env);
  int n = 0;
  for (auto _ : state) {
    ++n;
    Check(state, repo->Remove(NameOf((n * 7919) % kNames), kEnvs[n % 3]));
    state.PauseTiming();
    testing::WriteBytes(f.path, f.bytes);
    state.ResumeTiming();
  }
}
void BM_Remove(benchmark::State& state) { RunRemove(state, DefaultFsEnv()); }
void BM_Remove_NoFlush(benchmark::State& state) {
  NoFlushEnv env;
  RunRemove(state, &env);
}

BENCHMARK(BM_List)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add_NoFlush)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Remove)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Remove_NoFlush)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace mirvale::xmlrepo

BENCHMARK_MAIN();
