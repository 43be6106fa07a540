// Crash consistency: a forked child rewrites a real parameter file in an endless loop of adds and
// removals and is killed with SIGKILL at a random moment. The child announces each operation
// before starting it, so after the kill the test knows exactly which operation was under way and
// which versions of the file and of the backup may exist: the file must be the version before or
// after that operation (never a mix, never a partial file) and the backup the one the copy was
// replacing, the copy itself, or the truncated file of an interrupted copy.
//
// MIRVALE_CRASH_KILLS sets the number of kills (default 200); MIRVALE_CRASH_SEED the seed.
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
#include <string>
#include <thread>
#include <vector>

#include "internal/xmlrepo/file_repo.h"
#include "internal/xmlrepo/format.h"
#include "internal/xmlrepo/repo_test_util.h"

namespace mirvale::xmlrepo {
namespace {

using domain::CentralRecord;
using testing::ReadBytes;
using testing::ScratchDir;

constexpr int kMaxDelayMicros = 20000;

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
    const std::size_t pick = below(20);
    if (pick < 13) {
      const std::string deploy = kDeploys[below(std::size(kDeploys))];
      std::string label = std::string(city[0]) + " - " + city[1] + " - " + deploy;
      if (env != "Default") label += env == "Demo" ? " - DEMO" : " - TESTE";
      // The seed and the index in the URL make every add change the file.
      op.record = {label, "http://x.example/" + std::to_string(seed_) + "/" + n, n + ";-" + n, env,
                   deploy};
    } else if (pick < 19) {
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

// The child: announces each operation with one byte on `progress`, then runs it. Never returns.
[[noreturn]] void RunChild(const std::string& path, std::uint64_t seed, int progress) {
  Workload workload(seed);
  auto repo = NewFileRepo(path);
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
    for (const xmlTable& row : rows.value_or(std::vector<xmlTable>{})) {
      if (std::string key = recordKey(row); !key.empty())
        rows_[key] = recordToTable(tableToRecord(row));
    }
  }

  // Applies the operation; true when it writes the file.
  bool Apply(const CrashOp& op) {
    switch (op.kind) {
      case CrashOp::Kind::kAdd:
        rows_[centralKey(op.record)] = recordToTable(op.record);
        return true;
      case CrashOp::Kind::kRemove: return rows_.erase(composeKey(op.city, op.envType)) > 0;
      case CrashOp::Kind::kRemoveAll: rows_.clear(); return true;
    }
    return false;
  }

  std::string Bytes() const {
    std::vector<xmlTable> rows;
    for (const auto& [key, row] : rows_) rows.push_back(row);
    return writeTables(rows).value();
  }

 private:
  std::map<std::string, xmlTable> rows_;
};

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

std::string Show(const std::optional<std::string>& bytes) {
  return bytes ? "\n" + *bytes + "\n(" + std::to_string(bytes->size()) + " bytes)" : " (absent)";
}

TEST(FileRepoCrashTest, KilledWriterLeavesAWholeVersionAndAParsableBackup) {
  const int wantKills = EnvInt("MIRVALE_CRASH_KILLS", 200);
  const auto seed = static_cast<std::uint64_t>(EnvInt("MIRVALE_CRASH_SEED", 20240601));
  std::mt19937 delays(static_cast<std::uint32_t>(seed));
  std::uniform_int_distribution<int> delay(0, kMaxDelayMicros);

  ScratchDir dir;
  const std::string path = dir.file("Quorvane.xml");
  const std::string bak = path + ".bak";
  int kills = 0, midWrite = 0, truncatedBackups = 0;
  long ops = 0;

  for (int kill = 0; kill < wantKills; ++kill) {
    const std::uint64_t childSeed = seed + static_cast<std::uint64_t>(kill);
    SCOPED_TRACE("kill " + std::to_string(kill) + ", child seed " + std::to_string(childSeed));
    const std::optional<std::string> fileBefore = ReadBytes(path);
    const std::optional<std::string> bakBefore = ReadBytes(bak);

    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(progress[0]);
      RunChild(path, childSeed, progress[1]);
    }
    ::close(progress[1]);
    char buf[4096];
    long started = ::read(progress[0], buf, 1);  // the first operation has begun
    if (started == 1) std::this_thread::sleep_for(std::chrono::microseconds(delay(delays)));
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

    // Replay: all operations but the last finished; the last may have stopped anywhere.
    Model model(fileBefore);
    Workload workload(childSeed);
    std::optional<std::string> file = fileBefore, backup = bakBefore;
    for (long i = 0; i + 1 < started; ++i) {
      if (model.Apply(workload.Next())) {
        if (file) backup = file;
        file = model.Bytes();
      }
    }
    std::vector<std::optional<std::string>> files = {file}, backups = {backup};
    if (model.Apply(workload.Next())) {
      files.push_back(model.Bytes());
      if (file) {
        backups.push_back("");  // truncated, the copy not yet written
        backups.push_back(file);
      }
    }

    const std::optional<std::string> fileAfter = ReadBytes(path);
    const std::optional<std::string> bakAfter = ReadBytes(bak);
    EXPECT_NE(std::find(files.begin(), files.end(), fileAfter), files.end())
        << "file after " << started << " operations:" << Show(fileAfter);
    if (fileAfter) {
      EXPECT_TRUE(readTables(*fileAfter).has_value()) << Show(fileAfter);
    }
    EXPECT_NE(std::find(backups.begin(), backups.end(), bakAfter), backups.end())
        << "backup after " << started << " operations:" << Show(bakAfter);
    if (bakAfter) {
      EXPECT_TRUE(readTables(*bakAfter).has_value()) << Show(bakAfter);
      truncatedBackups += bakAfter->empty() ? 1 : 0;
    }
    if (::testing::Test::HasFailure()) break;

    // Temporary files left by a kill in the middle of a write are never looked at again; clear
    // them so the directory stays small.
    bool leftTmp = false;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      if (entry.path().filename().string().find(".tmp-") != std::string::npos) {
        leftTmp = true;
        std::filesystem::remove(entry.path());
      }
    }
    midWrite += leftTmp ? 1 : 0;
  }
  std::printf(
      "crash test: %d kills after %ld operations (%d during a write, %d with a truncated "
      "backup)\n",
      kills, ops, midWrite, truncatedBackups);
  EXPECT_GT(midWrite, 0) << "no kill landed in the middle of a write";
}

}  // namespace
}  // namespace mirvale::xmlrepo
