// The repository's operations on a full-size parameter file: every municipality of the country
// under three environments (5,571 synthetic names x 3 = 16,713 rows), on a real file.
//
// The *_NoFlush variants run over an environment whose file and directory flushes do nothing,
// which shows the cost of the work itself apart from the storage's flush latency. *_NoHistory
// keeps no history of versions (the history's cost per add is the difference). *_NoLock
// leaves out the writers' lock (its hidden cost is the difference); *_CopyBackup runs where hard
// links are not supported, so the backup is copied. The counters give the time per write spent
// in the calls that put the backup in place (backup_ms), that take and release the writers' lock
// (lock_ms) and that list the directory for killed writers' temporary files (sweep_ms), and,
// apart, the write of the new file's bytes (write_ms) and each flush: the new file's (sync_file_ms,
// before its rename: without it a crash could leave the renamed file empty), the directory's
// (sync_dir_ms, after the rename: without it a crash could bring back the old entry after the
// caller heard of success) and the backup copy's (sync_backup_ms: only where there are no hard
// links; a linked backup is the previous file itself, flushed when it was written, and its rename
// is made durable by the directory's flush). Every write waits for all of them; none is dropped.
// The CPU of encoding the rows is BM_DedupAndWrite in format_bench.cpp.
//
// BM_List parses the file as a fresh repository does; BM_ListUnchanged lists an unchanged file
// again and again, as the window's list reloads do, and takes the labels out as App::ListAdded.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "internal/xmlrepo/file_lock.h"
#include "internal/xmlrepo/file_repo.h"
#include "internal/xmlrepo/format.h"
#include "internal/xmlrepo/fs_env.h"
#include "internal/xmlrepo/repo_for_test.h"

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

// The real file system with some of its features taken away, timing the backup's calls.
class BenchEnv : public FsEnvWrapper {
 public:
  struct Without {
    bool flush = false;
    bool lock = false;
    bool links = false;
    bool history = false;  // no history of versions kept
  };
  explicit BenchEnv(Without without) : FsEnvWrapper(DefaultFsEnv()), without_(without) {}

  // Seconds spent in the calls that put the backup in place, that take and release the writers'
  // lock, and that look for temporary files left by killed writers.
  double backupSeconds = 0;
  double lockSeconds = 0;
  double sweepSeconds = 0;
  double writeSeconds = 0;
  double syncFileSeconds = 0;
  double syncDirSeconds = 0;
  double syncBackupSeconds = 0;

  base::Error Sync(const FileHandle& f) override {
    if (without_.flush) return {};
    const bool backup = isBackupSide(f.path);
    return timed(backup ? syncBackupSeconds : syncFileSeconds, true,
                 [&] { return timed(backupSeconds, backup, [&] { return target()->Sync(f); }); });
  }
  base::Error SyncDir(const std::string& d) override {
    if (without_.flush) return {};
    return timed(syncDirSeconds, true, [&] { return target()->SyncDir(d); });
  }
  std::expected<FileHandle, base::Error> OpenLockFile(const std::string& p) override {
    if (without_.lock) return FileHandle{-1, p};
    return timed(lockSeconds, true, [&] { return target()->OpenLockFile(p); });
  }
  base::Error TryLock(const FileHandle& f) override {
    if (without_.lock) return {};
    return timed(lockSeconds, true, [&] { return target()->TryLock(f); });
  }
  base::Error Close(const FileHandle& f) override {
    if (f.fd < 0) return {};
    if (f.path.ends_with(".lock"))
      return timed(lockSeconds, true, [&] { return target()->Close(f); });
    const bool source = copySources_.erase(f.fd) > 0;
    return timed(backupSeconds, source || isBackupSide(f.path), [&] { return target()->Close(f); });
  }
  base::Error Link(const std::string& from, const std::string& to) override {
    if (without_.links) return base::PathError("link", from + " " + to, EXDEV);
    return timed(backupSeconds, true, [&] { return target()->Link(from, to); });
  }
  base::Error Rename(const std::string& from, const std::string& to) override {
    return timed(backupSeconds, isBackupSide(from), [&] { return target()->Rename(from, to); });
  }
  base::Error Remove(const std::string& p) override {
    return timed(backupSeconds, isBackupSide(p), [&] { return target()->Remove(p); });
  }
  std::expected<FileHandle, base::Error> OpenForRead(const std::string& p) override {
    auto file = timed(backupSeconds, true, [&] { return target()->OpenForRead(p); });
    if (file) copySources_.insert(file->fd);
    return file;
  }
  std::expected<std::size_t, base::Error> Read(const FileHandle& f, char* buf,
                                               std::size_t n) override {
    return timed(backupSeconds, true, [&] { return target()->Read(f, buf, n); });
  }
  std::expected<mode_t, base::Error> PermissionBits(const FileHandle& f) override {
    return timed(backupSeconds, true, [&] { return target()->PermissionBits(f); });
  }
  std::expected<FileHandle, base::Error> CreateExclusive(const std::string& p,
                                                         mode_t mode) override {
    return timed(backupSeconds, isBackupSide(p),
                 [&] { return target()->CreateExclusive(p, mode); });
  }
  base::Error SetPermissionBits(const FileHandle& f, mode_t mode) override {
    return timed(backupSeconds, isBackupSide(f.path),
                 [&] { return target()->SetPermissionBits(f, mode); });
  }
  base::Error Write(const FileHandle& f, std::string_view data) override {
    const bool backup = isBackupSide(f.path);
    return timed(writeSeconds, !backup, [&] {
      return timed(backupSeconds, backup, [&] { return target()->Write(f, data); });
    });
  }
  std::expected<std::vector<std::string>, base::Error> ListDir(const std::string& d) override {
    return timed(sweepSeconds, true, [&] { return target()->ListDir(d); });
  }

 private:
  // The backup, its temporary files, and (open for reading) the file being copied.
  static bool isBackupSide(const std::string& p) { return p.find(".bak") != std::string::npos; }

  template <class F>
  static std::invoke_result_t<F> timed(double& seconds, bool count, F call) {
    if (!count) return call();
    const auto start = std::chrono::steady_clock::now();
    auto result = call();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return result;
  }

  Without without_;
  std::set<int> copySources_;  // opened for reading: only the backup's copy does that
};

// A scratch directory holding a file of `names` x 3 rows (the full size by default), and its
// bytes to restore it.
class Fixture {
 public:
  explicit Fixture(int names = kNames) {
    std::vector<domain::CentralRecord> rows;
    for (int i = 0; i < names; ++i) {
      for (int env = 0; env < 3; ++env) rows.push_back(RecordOf(i, env, "ONPREMISE"));
    }
    rows = dedupTables(rows);
    if (rows.size() != static_cast<std::size_t>(names) * 3) std::abort();
    bytes = writeTables(rows).value();
    test::WriteBytes(path, bytes);
  }
  test::ScratchDir dir;
  std::string path = dir.file("Quorvane.xml");
  std::string bytes;
};

void Check(benchmark::State& state, const base::Error& err) {
  if (err) state.SkipWithError(err.message().c_str());
}

void BM_List(benchmark::State& state) {
  Fixture f;
  for (auto _ : state) {
    auto listed = NewFileRepo(f.path)->List();
    if (!listed || listed->size() != static_cast<std::size_t>(kNames) * 3) {
      state.SkipWithError("list failed");
      break;
    }
    benchmark::DoNotOptimize(listed);
  }
  state.counters["bytes"] = static_cast<double>(f.bytes.size());
}

// Waits until the file's times lie behind the file system's clock, as those of a file written
// a moment before the operator works on it do: only then is a version kept.
void WaitUntilSettled(const std::string& path) {
  for (;;) {
    auto id = DefaultFsEnv()->Identity(path);
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    const std::int64_t ns = static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
    if (!id || (id->modifiedNs < ns && id->changedNs < ns)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void BM_ListUnchanged(benchmark::State& state) {
  Fixture f;
  WaitUntilSettled(f.path);
  auto repo = NewFileRepo(f.path);
  (void)repo->List();
  for (auto _ : state) {
    auto listed = repo->List();
    if (!listed || listed->size() != static_cast<std::size_t>(kNames) * 3) {
      state.SkipWithError("list failed");
      break;
    }
    std::vector<std::string> labels;
    labels.reserve(listed->size());
    for (const domain::CentralRecord& r : *listed) labels.push_back(r.City);
    benchmark::DoNotOptimize(labels);
  }
}

// Replaces one row (the deploy type changes), so the file keeps its size.
// The argument is the number of names: 1 (a file of 3 rows) or kNames (the largest file).
void RunAdd(benchmark::State& state, BenchEnv::Without without) {
  const int names = static_cast<int>(state.range(0));
  Fixture f(names);
  BenchEnv env(without);
  FileRepoOptions options;
  if (without.history) options.history.maxVersions = 0;
  auto repo = NewFileRepo(f.path, &env, options);
  int n = 0;
  for (auto _ : state) {
    ++n;
    Check(state, repo->Add(RecordOf((n * 7919) % names, n % 3, n % 2 ? "CLOUD" : "ONPREMISE")));
  }
  state.counters["backup_ms"] = benchmark::Counter(env.backupSeconds * 1000 / n);
  state.counters["lock_ms"] = benchmark::Counter(env.lockSeconds * 1000 / n);
  state.counters["sweep_ms"] = benchmark::Counter(env.sweepSeconds * 1000 / n);
  state.counters["write_ms"] = benchmark::Counter(env.writeSeconds * 1000 / n);
  state.counters["sync_file_ms"] = benchmark::Counter(env.syncFileSeconds * 1000 / n);
  state.counters["sync_dir_ms"] = benchmark::Counter(env.syncDirSeconds * 1000 / n);
  state.counters["sync_backup_ms"] = benchmark::Counter(env.syncBackupSeconds * 1000 / n);
}
void BM_Add(benchmark::State& state) { RunAdd(state, {}); }
void BM_Add_NoLock(benchmark::State& state) { RunAdd(state, {.lock = true}); }
void BM_Add_NoHistory(benchmark::State& state) { RunAdd(state, {.history = true}); }
void BM_Add_NoFlush_NoHistory(benchmark::State& state) {
  RunAdd(state, {.flush = true, .history = true});
}
void BM_Add_CopyBackup(benchmark::State& state) { RunAdd(state, {.links = true}); }
void BM_Add_NoFlush(benchmark::State& state) { RunAdd(state, {.flush = true}); }
void BM_Add_NoFlush_NoLock(benchmark::State& state) {
  RunAdd(state, {.flush = true, .lock = true});
}
void BM_Add_NoFlush_CopyBackup(benchmark::State& state) {
  RunAdd(state, {.flush = true, .links = true});
}

// Removes one row; the file is restored outside the timed part. The argument as for RunAdd.
void RunRemove(benchmark::State& state, BenchEnv::Without without) {
  const int names = static_cast<int>(state.range(0));
  Fixture f(names);
  BenchEnv env(without);
  FileRepoOptions options;
  if (without.history) options.history.maxVersions = 0;
  auto repo = NewFileRepo(f.path, &env, options);
  int n = 0;
  for (auto _ : state) {
    ++n;
    Check(state, repo->Remove(NameOf((n * 7919) % names), kEnvs[n % 3]));
    state.PauseTiming();
    test::WriteBytes(f.dir.file("restore"), f.bytes);
    std::rename(f.dir.file("restore").c_str(), f.path.c_str());
    state.ResumeTiming();
  }
}
void BM_Remove(benchmark::State& state) { RunRemove(state, {}); }
void BM_Remove_NoFlush(benchmark::State& state) { RunRemove(state, {.flush = true}); }
void BM_Remove_NoHistory(benchmark::State& state) { RunRemove(state, {.history = true}); }

// Taking and releasing the writers' lock when nobody else holds it: what each change pays.
void BM_WritersLock(benchmark::State& state) {
  test::ScratchDir dir;
  const std::string lockPath = dir.file("Quorvane.xml.lock");
  for (auto _ : state) {
    auto lock = FileLock::Acquire(DefaultFsEnv(), lockPath, std::chrono::seconds(1));
    if (!lock) {
      state.SkipWithError(lock.error().message().c_str());
      break;
    }
  }
}

BENCHMARK(BM_List)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListUnchanged)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add)->Arg(1)->Arg(kNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add_NoHistory)->Arg(1)->Arg(kNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add_NoFlush)->Arg(1)->Arg(kNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add_NoFlush_NoHistory)->Arg(1)->Arg(kNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Remove)->Arg(1)->Arg(kNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Remove_NoHistory)->Arg(1)->Arg(kNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Remove_NoFlush)->Arg(1)->Arg(kNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add_NoLock)->Arg(kNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add_CopyBackup)->Arg(kNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add_NoFlush_NoLock)->Arg(kNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Add_NoFlush_CopyBackup)->Arg(kNames)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritersLock)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mirvale::xmlrepo

BENCHMARK_MAIN();
