// FileRepo's kept version: reused while the file's identity is unchanged, and never once another
// writer has changed the file, however alike the versions look.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <string>

#include "internal/xmlrepo/file_repo.h"
#include "internal/xmlrepo/repo_for_test.h"

namespace mirvale::xmlrepo {
namespace {

using domain::CentralRecord;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::RawFile;
using test::RawTable;
using test::ReadBytes;
using test::WriteBytes;

// Counts whole-file reads, the one step that parses.
class CountingEnv : public FsEnvWrapper {
 public:
  CountingEnv() : FsEnvWrapper(DefaultFsEnv()) {}
  std::atomic<int> reads{0};
  std::expected<std::string, base::Error> ReadFile(const std::string& path) override {
    ++reads;
    return target()->ReadFile(path);
  }
};

// Waits (a tick of the file system's clock at most) until the file's times lie behind that
// clock, as those of a file written a moment before the operator works on it do: only then is a
// version kept.
void waitUntilSettled(const std::string& path) {
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  const auto ns = [](const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
  };
  for (;;) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (ns(now) > ns(st.st_mtim) && ns(now) > ns(st.st_ctim)) return;
    ::usleep(1000);
  }
}

// Two files of one size with different first rows: "AAAA" and "BBBB".
std::string fileNamed(const char* city) { return RawFile({RawTable(city, "Default")}); }

std::vector<std::string> labels(FileRepo& repo) {
  std::vector<std::string> out;
  auto listed = repo.List();
  EXPECT_TRUE(listed.has_value()) << listed.error().message();
  for (const CentralRecord& r : listed.value_or(std::vector<CentralRecord>{}))
    out.push_back(r.City);
  return out;
}

// Sets both times of the file, as an editor that keeps them or a copy with -p does.
void setTimes(const std::string& path, timespec t) {
  const timespec both[2] = {t, t};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), both, 0), 0);
}

timespec modifiedOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
  return st.st_mtim;
}

// Rewrites the file in place from another process, as another instance or an editor would.
void writeInPlaceFromAnotherProcess(const std::string& path, const std::string& bytes) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    const bool ok = fd >= 0 && ::pwrite(fd, bytes.data(), bytes.size(), 0) ==
                                   static_cast<ssize_t>(bytes.size());
    ::_exit(ok && ::close(fd) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

class FileRepoCacheTest : public ::testing::Test {
 protected:
  test::RepoFiles files_;
  const std::string& path_ = files_.path;
  CountingEnv env_;
};

TEST_F(FileRepoCacheTest, AnUnchangedFileIsParsedOnceAndAnAddSavesWithoutReadingAgain) {
  WriteBytes(path_, fileNamed("AAAA"));
  waitUntilSettled(path_);
  auto repo = NewFileRepo(path_, &env_);
  EXPECT_THAT(labels(*repo), ElementsAre("AAAA"));
  EXPECT_THAT(labels(*repo), ElementsAre("AAAA"));
  EXPECT_EQ(env_.reads, 1);

  // The add's duplicate check listed the file; its save finds it unchanged under the lock.
  ASSERT_FALSE(repo->Add({"BBBB - SP - CLOUD", "u", "1;2", "Default", "CLOUD"}));
  EXPECT_EQ(env_.reads, 1);
  // Its own write drops the kept version: the next listing reads what was written.
  EXPECT_THAT(labels(*repo), ElementsAre("AAAA", "BBBB - SP - CLOUD"));
  EXPECT_EQ(env_.reads, 2);
}

// Each way another writer can change the file while this repository keeps a version of it, in
// the same second and with the same size, so that only the inode or the change time tells.
TEST_F(FileRepoCacheTest, AnotherWritersChangeIsAlwaysSeen) {
  static const struct {
    const char* name;
    std::function<void(const std::string& path)> change;
    std::vector<std::string> listed;
  } kCases[] = {
      {"in place, from another process, modification time put back",
       [](const std::string& p) {
         const timespec before = modifiedOf(p);
         writeInPlaceFromAnotherProcess(p, fileNamed("BBBB"));
         setTimes(p, before);
       },
       {"BBBB"}},
      {"replaced by a rename, times copied",
       [](const std::string& p) {
         WriteBytes(p + ".new", fileNamed("BBBB"));
         setTimes(p + ".new", modifiedOf(p));
         ASSERT_EQ(std::rename((p + ".new").c_str(), p.c_str()), 0);
       },
       {"BBBB"}},
      {"removed", [](const std::string& p) { ASSERT_EQ(::unlink(p.c_str()), 0); }, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    WriteBytes(path_, fileNamed("AAAA"));
    waitUntilSettled(path_);
    auto repo = NewFileRepo(path_, &env_);
    env_.reads = 0;
    ASSERT_THAT(labels(*repo), ElementsAre("AAAA"));
    ASSERT_THAT(labels(*repo), ElementsAre("AAAA"));
    ASSERT_EQ(env_.reads, 1) << "the version was not kept: the case would prove nothing";
    c.change(path_);
    EXPECT_EQ(labels(*repo), c.listed);

    // An add between another writer's change and its own save builds on the changed file.
    WriteBytes(path_, fileNamed("AAAA"));
    waitUntilSettled(path_);
    ASSERT_THAT(labels(*repo), ElementsAre("AAAA"));
    c.change(path_);
    ASSERT_FALSE(repo->Add({"CCCC - SP - CLOUD", "u", "1;2", "Default", "CLOUD"}));
    std::vector<std::string> afterAdd = c.listed;
    afterAdd.push_back("CCCC - SP - CLOUD");
    EXPECT_EQ(labels(*NewFileRepo(path_)), afterAdd);
  }
}

// With the real clock: versions written one after the other, at once, of one size.
TEST_F(FileRepoCacheTest, BackToBackWritesOfOneSizeAreEachSeen) {
  auto repo = NewFileRepo(path_, &env_);
  const char* const kNames[] = {"AAAA", "BBBB", "CCCC", "DDDD", "EEEE", "FFFF"};
  WriteBytes(path_, fileNamed(kNames[0]));
  for (const char* name : kNames) {
    writeInPlaceFromAnotherProcess(path_, fileNamed(name));
    EXPECT_THAT(labels(*repo), ElementsAre(name));
    EXPECT_THAT(labels(*repo), ElementsAre(name));
  }
}

// A version read within the tick it was written in is not kept: a later one could look the same.
TEST_F(FileRepoCacheTest, AVersionAsRecentAsItsReadingIsReadAgain) {
  WriteBytes(path_, fileNamed("AAAA"));
  const timespec written = modifiedOf(path_);
  const std::int64_t sameTick =
      static_cast<std::int64_t>(written.tv_sec) * 1'000'000'000 + written.tv_nsec;
  auto repo = NewFileRepo(path_, &env_, {.clock = [sameTick] { return sameTick; }});
  EXPECT_THAT(labels(*repo), ElementsAre("AAAA"));
  EXPECT_THAT(labels(*repo), ElementsAre("AAAA"));
  EXPECT_EQ(env_.reads, 2);
}

}  // namespace
}  // namespace mirvale::xmlrepo
