// Several processes on one parameter file: real forked children, each with its own FileRepo, as
// two instances of the program would be, and a writer stuck in the middle of a write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "internal/xmlrepo/file_repo.h"
#include "internal/xmlrepo/format.h"
#include "internal/xmlrepo/repo_for_test.h"

namespace mirvale::xmlrepo {
namespace {

using domain::CentralRecord;
using ::testing::ElementsAre;
using test::ScratchDir;

// Runs `body` in a forked child whose exit status is what `body` returns.
pid_t Spawn(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::fflush(stderr);
    ::_exit(body());
  }
  return pid;
}

// The exit status of a child, or -1 when it did not exit by itself.
int Reap(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

CentralRecord CityRow(const std::string& city) {
  return {city + " - SP - CLOUD", "http://x.example/" + city, "1;2", "Default", "CLOUD"};
}

TEST(FileRepoProcessTest, TwoProcessesAddingAtOnceLoseNoRowAndLeaveAWholeBackup) {
  constexpr int kAddsPerProcess = 50;
  ScratchDir dir;
  const std::string path = dir.file("Quorvane.xml");

  // Both children wait on the same pipe and start together when the test closes it.
  int go[2];
  ASSERT_EQ(::pipe(go), 0);
  pid_t children[2];
  for (int p = 0; p < 2; ++p) {
    children[p] = Spawn([&, p] {
      ::close(go[1]);
      char byte;
      if (::read(go[0], &byte, 1) != 0) return 2;
      auto repo = NewFileRepo(path);
      for (int i = 0; i < kAddsPerProcess; ++i) {
        const std::string city = "CIDADE P" + std::to_string(p) + "-" + std::to_string(i);
        if (base::Error err = repo->Add(CityRow(city))) {
          std::fprintf(stderr, "process %d: %s\n", p, err.message().c_str());
          return 1;
        }
      }
      return 0;
    });
    ASSERT_GT(children[p], 0);
  }
  ::close(go[0]);
  ::close(go[1]);
  for (pid_t child : children) EXPECT_EQ(Reap(child), 0);

  auto listed = NewFileRepo(path)->List();
  ASSERT_TRUE(listed.has_value()) << listed.error().message();
  std::set<std::string> cities;
  for (const CentralRecord& r : *listed) cities.insert(r.City);
  for (int p = 0; p < 2; ++p) {
    for (int i = 0; i < kAddsPerProcess; ++i) {
      const std::string label =
          "CIDADE P" + std::to_string(p) + "-" + std::to_string(i) + " - SP - CLOUD";
      EXPECT_EQ(cities.count(label), 1u) << label << " was lost";
    }
  }
  EXPECT_EQ(listed->size(), 2u * kAddsPerProcess);
  // The backup is whole: the file as it was before the last add.
  auto backup = readTables(test::ReadBytes(path + ".bak").value_or("absent"));
  ASSERT_TRUE(backup.has_value()) << backup.error().message();
  EXPECT_EQ(backup->size(), 2u * kAddsPerProcess - 1);
  // The lock file stays: removing it could let two writers lock two different files.
  EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml", "Quorvane.xml.bak", "Quorvane.xml.history",
                                       "Quorvane.xml.lock"));
}

// A writer stopped in the middle of its write (it never comes back from writing its temporary
// file) holds the lock. Another process's change waits for the bound, then fails with a clear
// error; reads go on; the stopped writer's temporary file is left alone while it lives. Its death
// frees the lock, and the next write clears what it left.
TEST(FileRepoProcessTest, AStuckWriterMakesChangesFailAfterTheBoundUntilItDies) {
  using std::chrono::milliseconds;
  ScratchDir dir;
  const std::string path = dir.file("Quorvane.xml");
  const milliseconds bound(200);
  auto repo = NewFileRepo(path, DefaultFsEnv(), {.lockWait = bound});
  ASSERT_FALSE(repo->Add(CityRow("ANTES")));

  int stuck[2];
  ASSERT_EQ(::pipe(stuck), 0);
  const pid_t writer = Spawn([&] {
    struct StuckEnv : FsEnvWrapper {
      explicit StuckEnv(int fd) : FsEnvWrapper(DefaultFsEnv()), signal(fd) {}
      int signal;
      base::Error Write(const FileHandle& file, std::string_view data) override {
        base::Error err = target()->Write(file, data);
        if (::write(signal, "s", 1) != 1) ::_exit(2);
        for (;;) ::pause();
        return err;
      }
    } env(stuck[1]);
    (void)NewFileRepo(path, &env)->Add(CityRow("PRESO"));
    return 1;
  });
  ASSERT_GT(writer, 0);
  ::close(stuck[1]);
  char byte;
  ASSERT_EQ(::read(stuck[0], &byte, 1), 1) << "the writer never reached its write";
  ::close(stuck[0]);
  std::string live;
  for (const std::string& name : dir.names()) {
    if (name.find(".tmp-") != std::string::npos) live = dir.file(name);
  }
  ASSERT_FALSE(live.empty());
  const std::optional<std::string> liveBytes = test::ReadBytes(live);

  const auto start = std::chrono::steady_clock::now();
  base::Error err = repo->Add(CityRow("DEPOIS"));
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(err.message(),
            "xmlrepo: lock: wait " + path + ".lock for 200ms: held by another writer");
  EXPECT_TRUE(err.Is(ErrLockTimeout));
  EXPECT_GE(waited, bound);
  EXPECT_LT(waited, bound + std::chrono::seconds(5)) << "the wait was not bounded";
  EXPECT_EQ(repo->RemoveAll().message(), err.message());
  auto listed = repo->List();
  ASSERT_TRUE(listed.has_value()) << listed.error().message();
  EXPECT_THAT(*listed, ElementsAre(CityRow("ANTES")));
  EXPECT_EQ(test::ReadBytes(live), liveBytes) << "a live writer's file was touched";

  ::kill(writer, SIGKILL);
  EXPECT_EQ(Reap(writer), -1);
  ASSERT_FALSE(repo->Add(CityRow("DEPOIS")));
  listed = repo->List();
  ASSERT_TRUE(listed.has_value()) << listed.error().message();
  EXPECT_THAT(*listed, ElementsAre(CityRow("ANTES"), CityRow("DEPOIS")));
  EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml", "Quorvane.xml.bak", "Quorvane.xml.history",
                                       "Quorvane.xml.lock"));
}

}  // namespace
}  // namespace mirvale::xmlrepo
