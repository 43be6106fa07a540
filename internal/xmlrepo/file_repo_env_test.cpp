// FileRepo's write path seen through its file-system environment: the order of the steps, the
// temporary file's name, and a failure injected at every step of a write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "internal/xmlrepo/file_repo.h"
#include "internal/xmlrepo/fs_env.h"
#include "internal/xmlrepo/repo_test_util.h"

namespace mirvale::xmlrepo {
namespace {

using domain::CentralRecord;
using ::testing::ElementsAre;
using testing::ReadBytes;
using testing::ScratchDir;
using ::testing::StartsWith;
using testing::WriteBytes;

const CentralRecord kA{"ARACAJU - SE - CLOUD", "http://cloud.example/aracaju-se", "-10.9;-37.07",
                       "Default", "CLOUD"};
const CentralRecord kB{"BELEM - PA - ONPREMISE", "https://onprem.example/belem-pa", "-1.45;-48.5",
                       "Default", "ONPREMISE"};
const CentralRecord kC{"CUIABA - MT - CLOUD - DEMO", "http://cloud.example/cuiaba-mt-demo",
                       "-15.6;-56.1", "Demo", "CLOUD"};

bool IsTmp(const std::string& path) { return path.find(".tmp-") != std::string::npos; }
bool IsBak(const std::string& path) { return path.ends_with(".bak"); }

// Logs every call, hands out scripted random numbers, and checks that every opened file is
// closed.
class RecordingEnv : public FsEnvWrapper {
 public:
  RecordingEnv() : FsEnvWrapper(DefaultFsEnv()) {}

  std::vector<std::string> log;
  std::deque<std::uint32_t> randoms;  // handed out first; then the real generator
  std::set<int> open;

  std::expected<FileHandle, base::Error> CreateExclusive(const std::string& path,
                                                         mode_t mode) override {
    log.push_back("create " + path);
    return track(target()->CreateExclusive(path, mode));
  }
  std::expected<FileHandle, base::Error> OpenForRead(const std::string& path) override {
    log.push_back("open-read " + path);
    return track(target()->OpenForRead(path));
  }
  std::expected<FileHandle, base::Error> OpenForWrite(const std::string& path,
                                                      mode_t mode) override {
    log.push_back("open-write " + path);
    return track(target()->OpenForWrite(path, mode));
  }
  base::Error Write(const FileHandle& file, std::string_view data) override {
    log.push_back("write " + file.path);
    return target()->Write(file, data);
  }
  base::Error Sync(const FileHandle& file) override {
    log.push_back("sync " + file.path);
    return target()->Sync(file);
  }
  base::Error Close(const FileHandle& file) override {
    log.push_back("close " + file.path);
    EXPECT_EQ(open.erase(file.fd), 1u) << "closed twice or never opened: " << file.path;
    return target()->Close(file);
  }
  base::Error Rename(const std::string& from, const std::string& to) override {
    log.push_back("rename " + from + " " + to);
    return target()->Rename(from, to);
  }
  base::Error SyncDir(const std::string& dir) override {
    log.push_back("syncdir " + dir);
    return target()->SyncDir(dir);
  }
  std::uint32_t RandomU32() override {
    if (randoms.empty()) return target()->RandomU32();
    std::uint32_t n = randoms.front();
    randoms.pop_front();
    return n;
  }

  std::ptrdiff_t indexOf(const std::string& entry) const {
    auto it = std::find(log.begin(), log.end(), entry);
    return it == log.end() ? -1 : it - log.begin();
  }

 private:
  std::expected<FileHandle, base::Error> track(std::expected<FileHandle, base::Error> file) {
    if (file) open.insert(file->fd);
    return file;
  }
};

class FileRepoEnvTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  std::string path = dir.file("Quorvane.xml");
  std::string bak = path + ".bak";
};

TEST_F(FileRepoEnvTest, NewContentIsDurableBeforeTheRenameAndTheDirectoryIsFlushedAfter) {
  RecordingEnv env;
  auto repo = NewFileRepo(path, &env);
  ASSERT_FALSE(repo->Add(kA));
  env.log.clear();
  env.randoms = {42};
  ASSERT_FALSE(repo->Add(kB));

  const std::string tmp = path + ".tmp-42";
  const auto rename = env.indexOf("rename " + tmp + " " + path);
  ASSERT_GE(rename, 0);
  EXPECT_LT(env.indexOf("sync " + tmp), rename);
  EXPECT_LT(env.indexOf("close " + tmp), rename);
  EXPECT_LT(env.indexOf("sync " + bak), rename);
  EXPECT_LT(env.indexOf("close " + bak), rename);
  EXPECT_LT(env.indexOf("sync " + tmp), env.indexOf("open-read " + path));  // backup after flush
  EXPECT_EQ(env.indexOf("syncdir " + dir.path()), rename + 1);
  EXPECT_TRUE(env.open.empty());
}

TEST_F(FileRepoEnvTest, TemporaryNameIsRedrawnWhileItExistsAndStaleFilesAreLeftAlone) {
  RecordingEnv env;
  auto repo = NewFileRepo(path, &env);
  WriteBytes(path + ".tmp-7", "stale");
  env.randoms = {7, 7, 4294967295u};
  ASSERT_FALSE(repo->Add(kA));
  EXPECT_THAT(env.log, ::testing::Contains("create " + path + ".tmp-4294967295"));
  EXPECT_EQ(std::count(env.log.begin(), env.log.end(), "create " + path + ".tmp-7"), 2);
  EXPECT_EQ(ReadBytes(path + ".tmp-7"), "stale");
  EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml", "Quorvane.xml.tmp-7"));
}

TEST_F(FileRepoEnvTest, CreatingTheTemporaryFileGivesUpAfterTenThousandNames) {
  RecordingEnv env;
  auto repo = NewFileRepo(path, &env);
  WriteBytes(path + ".tmp-7", "stale");
  env.randoms = std::deque<std::uint32_t>(10001, 7);
  base::Error err = repo->Add(kA);
  EXPECT_EQ(err.message(), "xmlrepo: create tmp: open " + path + ".tmp-7: File exists");
  ASSERT_NE(err.As<base::SysErrorKind>(), nullptr);
  EXPECT_EQ(err.As<base::SysErrorKind>()->code(), EEXIST);
  EXPECT_EQ(env.log.size(), 10000u);
  EXPECT_EQ(ReadBytes(path), std::nullopt);
}

TEST_F(FileRepoEnvTest, BareFileNameWritesInTheWorkingDirectory) {
  char* old = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  RecordingEnv env;
  env.randoms = {5};
  base::Error err = NewFileRepo("Quorvane.xml", &env)->Add(kA);
  ASSERT_EQ(::chdir(old), 0);
  std::free(old);
  ASSERT_FALSE(err) << err.message();
  EXPECT_THAT(env.log, ::testing::Contains("rename Quorvane.xml.tmp-5 Quorvane.xml"));
  EXPECT_EQ(env.log.back(), "syncdir .");
  EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml"));
}

// The steps of a write at which FaultEnv can fail.
enum class Step {
  kRead,
  kCreateTmp,
  kWriteTmp,
  kSyncTmp,
  kCloseTmp,
  kOpenSource,
  kStatSource,
  kOpenBackup,
  kReadSource,
  kWriteBackup,
  kSyncBackup,
  kCloseBackup,
  kRename,
  kSyncDir,
};

// Fails one chosen step with a chosen errno; every other call goes to the real file system.
// A failing Close still releases the descriptor, as close(2) does.
class FaultEnv : public RecordingEnv {
 public:
  FaultEnv(Step step, int code) : injected(base::PathError("fault", "x", code)), step_(step) {}

  bool armed = false;
  base::Error injected;

  std::expected<std::string, base::Error> ReadFile(const std::string& path) override {
    if (fires(Step::kRead)) return std::unexpected(injected);
    return RecordingEnv::ReadFile(path);
  }
  std::expected<FileHandle, base::Error> CreateExclusive(const std::string& path,
                                                         mode_t mode) override {
    if (fires(Step::kCreateTmp)) return std::unexpected(injected);
    return RecordingEnv::CreateExclusive(path, mode);
  }
  std::expected<FileHandle, base::Error> OpenForRead(const std::string& path) override {
    if (fires(Step::kOpenSource)) return std::unexpected(injected);
    return RecordingEnv::OpenForRead(path);
  }
  std::expected<FileHandle, base::Error> OpenForWrite(const std::string& path,
                                                      mode_t mode) override {
    if (fires(Step::kOpenBackup)) return std::unexpected(injected);
    return RecordingEnv::OpenForWrite(path, mode);
  }
  std::expected<std::size_t, base::Error> Read(const FileHandle& file, char* buf,
                                               std::size_t n) override {
    if (fires(Step::kReadSource)) return std::unexpected(injected);
    return RecordingEnv::Read(file, buf, n);
  }
  std::expected<mode_t, base::Error> PermissionBits(const FileHandle& file) override {
    if (fires(Step::kStatSource)) return std::unexpected(injected);
    return RecordingEnv::PermissionBits(file);
  }
  base::Error Write(const FileHandle& file, std::string_view data) override {
    if (fires(IsTmp(file.path) ? Step::kWriteTmp : Step::kWriteBackup)) return injected;
    return RecordingEnv::Write(file, data);
  }
  base::Error Sync(const FileHandle& file) override {
    if (fires(IsTmp(file.path) ? Step::kSyncTmp : Step::kSyncBackup)) return injected;
    return RecordingEnv::Sync(file);
  }
  base::Error Close(const FileHandle& file) override {
    base::Error err = RecordingEnv::Close(file);
    if (IsTmp(file.path) && fires(Step::kCloseTmp)) return injected;
    if (IsBak(file.path) && fires(Step::kCloseBackup)) return injected;
    return err;
  }
  base::Error Rename(const std::string& from, const std::string& to) override {
    if (fires(Step::kRename)) return injected;
    return RecordingEnv::Rename(from, to);
  }
  base::Error SyncDir(const std::string& d) override {
    if (fires(Step::kSyncDir)) return injected;
    return RecordingEnv::SyncDir(d);
  }

 private:
  bool fires(Step step) {
    if (!armed || step != step_) return false;
    armed = false;
    return true;
  }
  Step step_;
};

TEST_F(FileRepoEnvTest, FailureAtEveryStepOfAWriteFollowsTheFailureTable) {
  // What the backup holds after the failure: the generation before (untouched), nothing
  // (truncated before the copy), or the parameter file as it was before this write.
  enum class Backup { kUntouched, kTruncated, kPrevious };
  static const struct {
    Step step;
    const char* prefix;
    Backup backup;
  } kCases[] = {
      {Step::kRead, "xmlrepo: read {path}: ", Backup::kUntouched},
      {Step::kCreateTmp, "xmlrepo: create tmp: ", Backup::kUntouched},
      {Step::kWriteTmp, "xmlrepo: write tmp: ", Backup::kUntouched},
      {Step::kSyncTmp, "xmlrepo: fsync tmp: ", Backup::kUntouched},
      {Step::kCloseTmp, "xmlrepo: close tmp: ", Backup::kUntouched},
      {Step::kOpenSource, "xmlrepo: backup: ", Backup::kUntouched},
      {Step::kStatSource, "xmlrepo: backup: ", Backup::kUntouched},
      {Step::kOpenBackup, "xmlrepo: backup: ", Backup::kUntouched},
      {Step::kReadSource, "xmlrepo: backup: ", Backup::kTruncated},
      {Step::kWriteBackup, "xmlrepo: backup: ", Backup::kTruncated},
      {Step::kSyncBackup, "xmlrepo: backup: ", Backup::kPrevious},
      {Step::kCloseBackup, "xmlrepo: backup: ", Backup::kPrevious},
      {Step::kRename, "xmlrepo: rename tmp -> {path}: ", Backup::kPrevious},
  };
  int code = EIO;
  for (const auto& c : kCases) {
    std::string prefix = c.prefix;
    if (auto at = prefix.find("{path}"); at != std::string::npos) prefix.replace(at, 6, path);
    SCOPED_TRACE(prefix + " (step " + std::to_string(static_cast<int>(c.step)) + ")");
    std::remove(path.c_str());
    std::remove(bak.c_str());

    FaultEnv env(c.step, ++code);
    auto repo = NewFileRepo(path, &env);
    ASSERT_FALSE(repo->Add(kA));
    const std::string older = *ReadBytes(path);
    ASSERT_FALSE(repo->Add(kB));
    const std::string current = *ReadBytes(path);

    // Each operation that writes goes through the same steps.
    for (int op = 0; op < 2; ++op) {
      env.armed = true;
      base::Error err = op == 0 ? repo->Add(kC) : repo->Remove("BELEM", "Default");
      EXPECT_FALSE(env.armed) << "the step was never reached";
      EXPECT_EQ(err.message(), prefix + env.injected.message());
      EXPECT_TRUE(err.Is(env.injected));
      ASSERT_NE(err.As<base::SysErrorKind>(), nullptr);
      EXPECT_EQ(err.As<base::SysErrorKind>()->code(), code);

      EXPECT_EQ(ReadBytes(path), current);
      switch (c.backup) {
        case Backup::kUntouched: EXPECT_EQ(ReadBytes(bak), older); break;
        case Backup::kTruncated: EXPECT_EQ(ReadBytes(bak), ""); break;
        case Backup::kPrevious: EXPECT_EQ(ReadBytes(bak), current); break;
      }
      EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml", "Quorvane.xml.bak"));
      EXPECT_TRUE(env.open.empty()) << "a file was left open";
      std::remove(bak.c_str());
      WriteBytes(bak, older);
    }
  }
}

// The directory flush comes after the rename: when it fails, the new file is already in place
// and the caller is told that its durability is not assured.
TEST_F(FileRepoEnvTest, FailedDirectoryFlushIsReportedAfterTheRename) {
  FaultEnv env(Step::kSyncDir, EIO);
  auto repo = NewFileRepo(path, &env);
  ASSERT_FALSE(repo->Add(kA));
  const std::string previous = *ReadBytes(path);
  env.armed = true;
  base::Error err = repo->Add(kB);
  EXPECT_EQ(err.message(), "xmlrepo: fsync dir: " + env.injected.message());
  EXPECT_TRUE(err.Is(env.injected));
  EXPECT_EQ(ReadBytes(path),
            writeTables({recordToTable(kA), recordToTable(kB)}).value_or("writer failed"));
  EXPECT_EQ(ReadBytes(bak), previous);
  EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml", "Quorvane.xml.bak"));
  EXPECT_TRUE(env.open.empty());
}

TEST_F(FileRepoEnvTest, FailedCloseOfTheTemporaryFileIsNotRetried) {
  FaultEnv env(Step::kCloseTmp, EIO);
  auto repo = NewFileRepo(path, &env);
  env.randoms = {9};
  env.armed = true;
  EXPECT_THAT(repo->Add(kA).message(), StartsWith("xmlrepo: close tmp: "));
  EXPECT_EQ(std::count(env.log.begin(), env.log.end(), "close " + path + ".tmp-9"), 1);
  EXPECT_EQ(ReadBytes(path), std::nullopt);
}

TEST_F(FileRepoEnvTest, FirstWriteMakesNoBackup) {
  // With no parameter file there is nothing to back up: the backup is never opened.
  FaultEnv env(Step::kOpenBackup, EIO);
  auto repo = NewFileRepo(path, &env);
  env.armed = true;
  ASSERT_FALSE(repo->RemoveAll());
  EXPECT_TRUE(env.armed);
  EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml"));
}

}  // namespace
}  // namespace mirvale::xmlrepo
