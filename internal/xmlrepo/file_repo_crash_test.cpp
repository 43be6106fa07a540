// Crash consistency: a forked child rewrites a real parameter file in an endless loop of adds and
// removals and is killed with SIGKILL at a random moment, often inside the writes of a file larger
// than the copy buffer. The child announces each operation before starting it, so after the kill
// the test knows exactly which operation was under way and which versions of the file and of the
// backup may exist: the file must be the version before or after that operation (never a mix,
// never a partial file) and the backup whole, the previous generation or the version that
// operation was replacing. The history of versions beside the file holds only whole versions
// that the file really had, never one the kill cut short. Then the test writes once itself: that
// write must remove every temporary file the kill left, also in the history's folder, and keep
// the file as the kill left it as the newest version. Each run kills children that back up by hard
// link and children on a file system without hard links, whose backups are copied.
//
// MIRVALE_CRASH_KILLS sets the number of kills per kind of backup (default 200, or 50 in the
// sanitizer builds, whose unoptimised writes and forks are several times slower);
// MIRVALE_CRASH_SEED the seed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "internal/xmlrepo/file_repo.h"
#include "internal/xmlrepo/format.h"
#include "internal/xmlrepo/repo_for_test.h"

namespace mirvale::xmlrepo {
namespace {

using domain::CentralRecord;
using test::ReadBytes;
using test::ScratchDir;

constexpr int kFillerRows = 100;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kDefaultKills = 50;
#else
constexpr int kDefaultKills = 200;
#endif
constexpr std::size_t kCopyBuffer = 64 * 1024;

struct CrashOp {
  enum class Kind { kAdd, kRemove, kRemoveAll };
  Kind kind = Kind::kAdd;
  CentralRecord record;  // kAdd
  std::string city;      // kRemove
  std::string envType;   // kRemove
};

// An endless sequence of operations drawn from a seed (splitmix64, so child and test agree).
class Workload {
 public:
  explicit Workload(std::uint64_t seed) : seed_(seed), state_(seed) {}

  CrashOp Next() {
    static const char* const kCities[][2] = {{"ARACAJU", "SE"},   {"BELEM", "PA"},
                                             {"CUIABA", "MT"},    {"DOURADOS", "MS"},
                                             {"ITAJAI", "SC"},    {"SAO JOSE DOS CAMPOS", "SP"},
                                             {"JI-PARANA", "RO"}, {"ALTA FLORESTA D'OESTE", "RO"}};
    static const char* const kEnvs[] = {"Default", "Demo", "Teste"};
    static const char* const kDeploys[] = {"CLOUD", "ONPREMISE"};
    const auto& city = kCities[below(std::size(kCities))];
    const std::string env = kEnvs[below(std::size(kEnvs))];
    const std::string n = std::to_string(count_++);
    CrashOp op;
    const std::size_t pick = below(100);
    if (pick < 65) {
      const std::string deploy = kDeploys[below(std::size(kDeploys))];
      std::string label = std::string(city[0]) + " - " + city[1] + " - " + deploy;
      if (env != "Default") label += env == "Demo" ? " - DEMO" : " - TESTE";
      // The seed and the index in the URL make every add change the file.
      op.record = {label, "http://x.example/" + std::to_string(seed_) + "/" + n, n + ";-" + n, env,
                   deploy};
    } else if (pick < 99) {
      op.kind = CrashOp::Kind::kRemove;
      op.city = city[0];
      op.envType = env;
    } else {
      op.kind = CrashOp::Kind::kRemoveAll;
    }
    return op;
  }

 private:
  std::size_t below(std::size_t n) {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<std::size_t>((z ^ (z >> 31)) % n);
  }
  std::uint64_t seed_;
  std::uint64_t state_;
  std::uint64_t count_ = 0;
};

// The file system the writers of this test use. Flushes do nothing: a kill, unlike a power cut,
// loses nothing the kernel has accepted, and without them the kills spread over the steps that
// matter rather than over the waits for the disk. Optionally hard links are not supported, so
// every backup is a copy made in chunks.
class CrashEnv : public FsEnvWrapper {
 public:
  explicit CrashEnv(bool noLinks) : FsEnvWrapper(DefaultFsEnv()), noLinks_(noLinks) {}
  base::Error Sync(const FileHandle&) override { return {}; }
  base::Error SyncDir(const std::string&) override { return {}; }
  base::Error Link(const std::string& from, const std::string& to) override {
    if (noLinks_) return base::PathError("link", from + " " + to, EXDEV);
    return target()->Link(from, to);
  }

 private:
  bool noLinks_;
};

// The child: announces each operation with one byte on `progress`, then runs it. Never returns.
[[noreturn]] void RunChild(const std::string& path, std::uint64_t seed, int progress,
                           bool copyBackup) {
  Workload workload(seed);
  CrashEnv env(copyBackup);
  auto repo = NewFileRepo(path, &env);
  // The first use of the normaliser loads its data; done here, it does not make the timed first
  // operation longer than the others.
  (void)repo->List();
  for (;;) {
    const CrashOp op = workload.Next();
    if (::write(progress, "o", 1) != 1) ::_exit(2);
    base::Error err;
    switch (op.kind) {
      case CrashOp::Kind::kAdd: err = repo->Add(op.record); break;
      case CrashOp::Kind::kRemove: err = repo->Remove(op.city, op.envType); break;
      case CrashOp::Kind::kRemoveAll: err = repo->RemoveAll(); break;
    }
    if (err) {
      std::fprintf(stderr, "child: %s\n", err.message().c_str());
      ::_exit(3);
    }
  }
}

// What the store must hold, kept independently of the code under test: a map from record key to
// row, written in key order.
class Model {
 public:
  explicit Model(const std::optional<std::string>& file) {
    if (!file) return;
    auto rows = readTables(*file);
    EXPECT_TRUE(rows.has_value());
    for (const domain::CentralRecord& row : rows.value_or(std::vector<domain::CentralRecord>{})) {
      if (std::string key = recordKey(row); !key.empty()) rows_[key] = row;
    }
  }

  // Applies the operation; true when it writes the file.
  bool Apply(const CrashOp& op) {
    switch (op.kind) {
      case CrashOp::Kind::kAdd: rows_[recordKey(op.record)] = op.record; return true;
      case CrashOp::Kind::kRemove: return rows_.erase(composeKey(op.city, op.envType)) > 0;
      case CrashOp::Kind::kRemoveAll: rows_.clear(); return true;
    }
    return false;
  }

  std::string Bytes() const {
    std::vector<domain::CentralRecord> rows;
    for (const auto& [key, row] : rows_) rows.push_back(row);
    return writeTables(rows).value();
  }

 private:
  std::map<std::string, domain::CentralRecord> rows_;
};

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

std::string Show(const std::optional<std::string>& bytes) {
  return bytes ? "\n" + *bytes + "\n(" + std::to_string(bytes->size()) + " bytes)" : " (absent)";
}

// Rows the workload never touches, so that the file stays larger than the repository's copy
// buffer (64 KiB) and a kill can land between two chunks of a write. Few rows with long URLs
// keep the test's own parsing and key computations cheap.
std::vector<domain::CentralRecord> FillerRows() {
  std::vector<domain::CentralRecord> rows;
  for (int i = 0; i < kFillerRows; ++i) {
    const std::string city = "FILLER " + std::to_string(i);
    rows.push_back({city + " - SP - ONPREMISE",
                    "https://onprem.example/" + std::string(1500, 'x') + "/" + city,
                    "-23.5505;-46.6333", "Default", "ONPREMISE"});
  }
  return rows;
}

// Puts the filler rows back after a RemoveAll emptied the file. The new bytes are renamed over
// the file, never written into it: the file may share its inode with the backup.
void RefillIfSmall(const ScratchDir& dir, const std::string& path) {
  const std::optional<std::string> bytes = ReadBytes(path);
  if (bytes && bytes->size() > 2 * kCopyBuffer) return;
  std::vector<domain::CentralRecord> rows = FillerRows();
  if (bytes) {
    auto kept = readTables(*bytes);
    ASSERT_TRUE(kept.has_value());
    rows.insert(rows.end(), kept->begin(), kept->end());
  }
  test::WriteBytes(dir.file("refill"), writeTables(dedupTables(rows)).value());
  std::filesystem::rename(dir.file("refill"), path);
}

struct CrashMode {
  const char* name;
  bool copyBackup;  // hard links unsupported: the backup is copied in chunks
};

class FileRepoCrashTest : public ::testing::TestWithParam<CrashMode> {};

TEST_P(FileRepoCrashTest, KilledWriterLeavesWholeVersionsAndTheNextWriteClearsItsTemporaries) {
  const int wantKills = EnvInt("MIRVALE_CRASH_KILLS", kDefaultKills);
  const auto seed = static_cast<std::uint64_t>(EnvInt("MIRVALE_CRASH_SEED", 20240601));
  std::mt19937 delays(static_cast<std::uint32_t>(seed));
  // How long one operation of a child takes here, measured as the children run: each kill comes
  // at a moment drawn over one operation's length, however fast this machine is, from 40% into
  // the second operation, past the reading and parsing that come first and leave no trace.
  double opMicros = 0;

  ScratchDir dir;
  const std::string path = dir.file("Quorvane.xml");
  const std::string bak = path + ".bak";
  const std::string history = historyDirFor(path);
  // Every version the file has had, as the replay knows them.
  std::set<std::optional<std::string>> versionsSeen;
  // The test's own writes, which must clear whatever a killed child left.
  CrashEnv parentEnv(GetParam().copyBackup);
  auto parent = NewFileRepo(path, &parentEnv);
  int kills = 0, midWrite = 0, partialNewFiles = 0, partialCopies = 0, partialHistoryCopies = 0;
  long ops = 0;

  for (int kill = 0; kill < wantKills; ++kill) {
    const std::uint64_t childSeed = seed + static_cast<std::uint64_t>(kill);
    SCOPED_TRACE("kill " + std::to_string(kill) + ", child seed " + std::to_string(childSeed));
    RefillIfSmall(dir, path);
    const std::optional<std::string> fileBefore = ReadBytes(path);
    const std::optional<std::string> bakBefore = ReadBytes(bak);

    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(progress[0]);
      RunChild(path, childSeed, progress[1], GetParam().copyBackup);
    }
    ::close(progress[1]);
    char buf[4096];
    // The first operation runs whole, timed; the kill comes during one of the next.
    long started = ::read(progress[0], buf, 1);
    const auto first = std::chrono::steady_clock::now();
    if (started == 1 && ::read(progress[0], buf, 1) == 1) {
      ++started;
      const std::chrono::duration<double, std::micro> took =
          std::chrono::steady_clock::now() - first;
      opMicros = opMicros == 0 ? took.count() : 0.8 * opMicros + 0.2 * took.count();
      std::uniform_real_distribution<double> delay(0.4 * opMicros, 1.4 * opMicros);
      std::this_thread::sleep_for(std::chrono::duration<double, std::micro>(delay(delays)));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    for (ssize_t n; (n = ::read(progress[0], buf, sizeof buf)) > 0;) started += n;
    ::close(progress[0]);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child ended by itself, status " << status;
    ASSERT_GE(started, 1);
    ++kills;
    ops += started;
    versionsSeen.insert(fileBefore);

    // Replay: all operations but the last finished; the last may have stopped anywhere.
    Model model(fileBefore);
    Workload workload(childSeed);
    std::optional<std::string> file = fileBefore, backup = bakBefore;
    for (long i = 0; i + 1 < started; ++i) {
      if (model.Apply(workload.Next())) {
        if (file) backup = file;
        file = model.Bytes();
        versionsSeen.insert(file);
      }
    }
    // The file is the version before the last operation or after it. The backup is whole: the
    // previous generation, or the version that the last operation was replacing.
    std::vector<std::optional<std::string>> files = {file}, backups = {backup};
    if (model.Apply(workload.Next())) {
      files.push_back(model.Bytes());
      versionsSeen.insert(files.back());
      if (file) backups.push_back(file);
    }

    const std::optional<std::string> fileAfter = ReadBytes(path);
    const std::optional<std::string> bakAfter = ReadBytes(bak);
    EXPECT_NE(std::find(files.begin(), files.end(), fileAfter), files.end())
        << "file after " << started << " operations:" << Show(fileAfter);
    EXPECT_NE(std::find(backups.begin(), backups.end(), bakAfter), backups.end())
        << "backup after " << started << " operations:" << Show(bakAfter);

    bool leftTemporary = false;
    for (const std::string& name : dir.names()) {
      if (name.find(".tmp-") == std::string::npos) continue;
      leftTemporary = true;
      const std::optional<std::string> bytes = ReadBytes(dir.file(name));
      if (bytes == file || bytes == files.back()) continue;
      (name.find(".bak.tmp-") != std::string::npos ? partialCopies : partialNewFiles) += 1;
    }
    midWrite += leftTemporary ? 1 : 0;
    // Every version kept is whole and one the file had; a copy cut short is only ever under a
    // temporary name.
    for (const std::string& name : ScratchDir::NamesIn(history)) {
      if (name.find(".tmp-") != std::string::npos) {
        ++partialHistoryCopies;
        continue;
      }
      const std::optional<std::string> bytes = ReadBytes(history + "/" + name);
      EXPECT_TRUE(versionsSeen.contains(bytes)) << "history version " << name << Show(bytes);
    }

    // The next write clears what the kill left, and backs up the file as the kill left it.
    base::Error err =
        parent->Add({"PARENT - SP - CLOUD", "http://x.example/" + std::to_string(kill), "1;2",
                     "Default", "CLOUD"});
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(ReadBytes(bak), fileAfter);
    versionsSeen.insert(ReadBytes(path));
    for (const std::string& name : dir.names()) {
      EXPECT_TRUE(name == "Quorvane.xml" || name == "Quorvane.xml.bak" ||
                  name == "Quorvane.xml.lock" || name == "Quorvane.xml.history")
          << name << " outlived the next write";
    }
    auto versions = parent->History();
    ASSERT_TRUE(versions.has_value()) << versions.error().message();
    ASSERT_FALSE(versions->empty());
    EXPECT_EQ(ReadBytes(versions->front().file), fileAfter);
    EXPECT_EQ(versions->front().change.operation, "add");
    for (const std::string& name : ScratchDir::NamesIn(history)) {
      EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name << " outlived the next write";
    }
    if (::testing::Test::HasFailure()) break;
  }
  std::printf(
      "crash test (%s): %d kills after %ld operations: %d during a write, of which %d inside the "
      "writes of the new file, %d inside the copy of the backup and %d inside the history's copy\n",
      GetParam().name, kills, ops, midWrite, partialNewFiles, partialCopies, partialHistoryCopies);
  EXPECT_GT(midWrite, 0) << "no kill landed in the middle of a write";
}

INSTANTIATE_TEST_SUITE_P(Backups, FileRepoCrashTest,
                         ::testing::Values(CrashMode{"hard-link backup", false},
                                           CrashMode{"copied backup", true}),
                         [](const auto& p) {
                           return std::string(p.param.copyBackup ? "Copied" : "HardLinked");
                         });

}  // namespace
}  // namespace mirvale::xmlrepo
