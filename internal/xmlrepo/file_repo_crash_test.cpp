// Crash consistency: a child process rewrites a real parameter file in a loop and is killed with
// SIGKILL at random moments. After every kill the file must parse and be exactly one of the
// versions the child could have written (never a mix, never a partial file), and the backup
// must parse too.
//
// MIRVALE_CRASH_KILLS sets the number of kills (default 200); MIRVALE_CRASH_SEED the seed.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include <unordered_set>
#include <vector>

#include "internal/xmlrepo/crash_workload.h"
#include "internal/xmlrepo/format.h"
#include "internal/xmlrepo/repo_test_util.h"

extern char** environ;

namespace mirvale::xmlrepo {
namespace {

using testing::CrashOp;
using testing::ReadBytes;
using testing::ScratchDir;

// Operations per child: far more than it can finish before the longest delay.
constexpr int kOpsPerChild = 400;
constexpr int kMaxDelayMicros = 20000;

int EnvInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::atoi(v) : fallback;
}

// The store as a map from record key to row: what the file must hold, whatever the code does.
using Model = std::map<std::string, xmlTable>;

Model ModelOf(const std::vector<xmlTable>& rows) {
  Model m;
  for (const xmlTable& row : rows) {
    if (std::string key = recordKey(row); !key.empty()) m[key] = recordToTable(tableToRecord(row));
  }
  return m;
}

std::string BytesOf(const Model& m) {
  std::vector<xmlTable> rows;
  for (const auto& [key, row] : m) rows.push_back(row);
  return writeTables(rows).value();
}

// Every file content the child can leave, starting from `model`: the start and each write.
std::vector<std::string> Versions(Model model, const std::vector<CrashOp>& ops) {
  std::vector<std::string> out;
  for (const CrashOp& op : ops) {
    switch (op.kind) {
      case CrashOp::Kind::kAdd: model[centralKey(op.record)] = recordToTable(op.record); break;
      case CrashOp::Kind::kRemove:
        if (model.erase(composeKey(op.city, op.envType)) == 0) continue;  // nothing written
        break;
      case CrashOp::Kind::kRemoveAll: model.clear(); break;
    }
    out.push_back(BytesOf(model));
  }
  return out;
}

struct Child {
  pid_t pid = -1;
  int ready = -1;  // read end of the child's standard output
};

Child Spawn(const std::string& path, std::uint64_t seed) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  const std::string seedText = std::to_string(seed);
  const std::string countText = std::to_string(kOpsPerChild);
  char* argv[] = {const_cast<char*>(MIRVALE_CRASH_CHILD), const_cast<char*>(path.c_str()),
                  const_cast<char*>(seedText.c_str()), const_cast<char*>(countText.c_str()),
                  nullptr};
  Child child;
  int rc = ::posix_spawn(&child.pid, MIRVALE_CRASH_CHILD, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return {};
  }
  child.ready = fds[0];
  return child;
}

TEST(FileRepoCrashTest, KilledWriterLeavesAWholeVersionAndAParsableBackup) {
  const int wantKills = EnvInt("MIRVALE_CRASH_KILLS", 200);
  const auto seed = static_cast<std::uint64_t>(EnvInt("MIRVALE_CRASH_SEED", 20240601));
  std::mt19937 delays(static_cast<std::uint32_t>(seed));
  std::uniform_int_distribution<int> delay(0, kMaxDelayMicros);

  ScratchDir dir;
  const std::string path = dir.file("Quorvane.xml");
  const std::string bak = path + ".bak";
  int kills = 0, completed = 0, midWrite = 0, emptyBackups = 0;

  for (int round = 0; kills < wantKills; ++round) {
    ASSERT_LT(round, wantKills * 2) << "the child keeps finishing before it is killed";
    const std::uint64_t childSeed = seed + static_cast<std::uint64_t>(round);
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(childSeed));

    // What the child can leave: the file as it is now, any version it writes, and for the
    // backup also the backup as it is now or a backup truncated by a kill during the copy.
    const std::optional<std::string> before = ReadBytes(path);
    Model model;
    if (before) {
      auto rows = readTables(*before);
      ASSERT_TRUE(rows.has_value());
      model = ModelOf(*rows);
    }
    const auto ops = testing::CrashOps(childSeed, kOpsPerChild);
    std::unordered_set<std::string> fileVersions;
    for (std::string& v : Versions(model, ops)) fileVersions.insert(std::move(v));
    std::unordered_set<std::string> bakVersions = fileVersions;
    bakVersions.insert("");
    if (before) {
      fileVersions.insert(*before);
      bakVersions.insert(*before);
    }
    if (auto oldBak = ReadBytes(bak)) bakVersions.insert(*oldBak);

    Child child = Spawn(path, childSeed);
    ASSERT_GT(child.pid, 0) << "cannot start " << MIRVALE_CRASH_CHILD;
    char byte = 0;
    const bool started = ::read(child.ready, &byte, 1) == 1;
    ::close(child.ready);
    if (started) std::this_thread::sleep_for(std::chrono::microseconds(delay(delays)));
    ::kill(child.pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid, &status, 0), child.pid);
    ASSERT_TRUE(started) << "the child did not start";
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
      ++kills;
    } else {
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
      ++completed;
    }

    const std::optional<std::string> after = ReadBytes(path);
    if (!before) {
      // No write finished: still no file.
      if (after) {
        EXPECT_TRUE(fileVersions.contains(*after)) << "file:\n" << *after;
      }
    } else {
      ASSERT_TRUE(after.has_value()) << "the parameter file disappeared";
      EXPECT_TRUE(fileVersions.contains(*after)) << "file:\n" << *after;
    }
    if (after) {
      EXPECT_TRUE(readTables(*after).has_value()) << "file:\n" << *after;
    }

    if (const std::optional<std::string> backup = ReadBytes(bak)) {
      EXPECT_TRUE(readTables(*backup).has_value()) << "backup:\n" << *backup;
      EXPECT_TRUE(bakVersions.contains(*backup)) << "backup:\n" << *backup;
      if (backup->empty()) ++emptyBackups;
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
      "crash test: %d kills (%d during a write, %d with an empty backup), %d runs completed\n",
      kills, midWrite, emptyBackups, completed);
  EXPECT_GT(midWrite, 0) << "no kill landed in the middle of a write";
}

}  // namespace
}  // namespace mirvale::xmlrepo
