// FileRepo's write path seen through its file-system environment: the writers' lock, the order
// of the steps, the temporary files' names and bits, the backup by hard link or by copy, and a
// failure injected at every step of a write.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "internal/xmlrepo/file_repo.h"
#include "internal/xmlrepo/fs_env.h"
#include "internal/xmlrepo/repo_for_test.h"

namespace mirvale::xmlrepo {
namespace {

using domain::CentralRecord;
using ::testing::ElementsAre;
using test::ReadBytes;
using ::testing::StartsWith;
using test::WriteBytes;

const CentralRecord kA{"ARACAJU - SE - CLOUD", "http://cloud.example/aracaju-se", "-10.9;-37.07",
                       "Default", "CLOUD"};
const CentralRecord kB{"BELEM - PA - ONPREMISE", "https://onprem.example/belem-pa", "-1.45;-48.5",
                       "Default", "ONPREMISE"};
const CentralRecord kC{"CUIABA - MT - CLOUD - DEMO", "http://cloud.example/cuiaba-mt-demo",
                       "-15.6;-56.1", "Demo", "CLOUD"};

bool IsBakTmp(const std::string& path) { return path.find(".bak.tmp-") != std::string::npos; }
bool IsTmp(const std::string& path) {
  return path.find(".tmp-") != std::string::npos && !IsBakTmp(path);
}

std::string Octal(mode_t mode) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%o", static_cast<unsigned>(mode));
  return buf;
}

// Logs every call, hands out scripted random numbers, and checks that every opened file is
// closed.
class RecordingEnv : public FsEnvWrapper {
 public:
  RecordingEnv() : FsEnvWrapper(DefaultFsEnv()) {}

  std::vector<std::string> log;
  std::deque<std::uint32_t> randoms;  // handed out first; then the real generator
  std::set<int> open;

  std::expected<std::string, base::Error> ReadFile(const std::string& path) override {
    log.push_back("read " + path);
    return target()->ReadFile(path);
  }
  std::expected<FileHandle, base::Error> CreateExclusive(const std::string& path,
                                                         mode_t mode) override {
    log.push_back("create " + path + " " + Octal(mode));
    return track(target()->CreateExclusive(path, mode));
  }
  std::expected<FileHandle, base::Error> OpenForRead(const std::string& path) override {
    log.push_back("open-read " + path);
    return track(target()->OpenForRead(path));
  }
  std::expected<FileHandle, base::Error> OpenLockFile(const std::string& path) override {
    log.push_back("open-lock " + path);
    return track(target()->OpenLockFile(path));
  }
  base::Error TryLock(const FileHandle& file) override {
    log.push_back("lock " + file.path);
    return target()->TryLock(file);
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
  base::Error SetPermissionBits(const FileHandle& file, mode_t mode) override {
    log.push_back("chmod " + file.path + " " + Octal(mode));
    return target()->SetPermissionBits(file, mode);
  }
  base::Error Remove(const std::string& path) override {
    log.push_back("remove " + path);
    return target()->Remove(path);
  }
  base::Error Rename(const std::string& from, const std::string& to) override {
    log.push_back("rename " + from + " " + to);
    return target()->Rename(from, to);
  }
  base::Error Link(const std::string& from, const std::string& to) override {
    log.push_back("link " + from + " " + to);
    return target()->Link(from, to);
  }
  std::expected<std::vector<std::string>, base::Error> ListDir(const std::string& dir) override {
    log.push_back("list " + dir);
    return target()->ListDir(dir);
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
  std::ptrdiff_t count(const std::string& prefix) const {
    return std::count_if(log.begin(), log.end(),
                         [&](const std::string& e) { return e.starts_with(prefix); });
  }

 private:
  std::expected<FileHandle, base::Error> track(std::expected<FileHandle, base::Error> file) {
    if (file) open.insert(file->fd);
    return file;
  }
};

class FileRepoEnvTest : public ::testing::Test, protected test::RepoFiles {};

// For the tests that count the calls of a write to fail one of them: the history's own calls
// (history_test.cpp) would be counted too.
const FileRepoOptions kNoHistory{.history = {.maxVersions = 0}};

TEST_F(FileRepoEnvTest, NewContentIsDurableBeforeTheRenameAndTheDirectoryIsFlushedAfter) {
  RecordingEnv env;
  auto repo = NewFileRepo(path, &env);
  ASSERT_FALSE(repo->Add(kA));
  env.log.clear();
  env.randoms = {42, 43};
  ASSERT_FALSE(repo->Add(kB));

  const std::string tmp = path + ".tmp-42";
  const std::string bakTmp = bak + ".tmp-43";
  const auto rename = env.indexOf("rename " + tmp + " " + path);
  ASSERT_GE(rename, 0);
  EXPECT_LT(env.indexOf("sync " + tmp), rename);
  EXPECT_LT(env.indexOf("close " + tmp), rename);
  // The backup is put in place in one step, after the new content is safe and before the rename.
  EXPECT_LT(env.indexOf("sync " + tmp), env.indexOf("link " + path + " " + bakTmp));
  EXPECT_LT(env.indexOf("link " + path + " " + bakTmp),
            env.indexOf("rename " + bakTmp + " " + bak));
  EXPECT_LT(env.indexOf("rename " + bakTmp + " " + bak), rename);
  // (The history's folder, new with this write, was flushed into the directory before.)
  ASSERT_LT(static_cast<std::size_t>(rename + 1), env.log.size());
  EXPECT_EQ(env.log[static_cast<std::size_t>(rename + 1)], "syncdir " + dir.path());
  EXPECT_EQ(env.count("open-read "), 0) << "the backup was copied";
  EXPECT_TRUE(env.open.empty());
  EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml", "Quorvane.xml.bak", "Quorvane.xml.history",
                                       "Quorvane.xml.lock"));
}

// Every change reads and writes under the writers' lock, released on the way out; List reads
// whole versions without it.
TEST_F(FileRepoEnvTest, ChangesHoldTheWritersLockFromTheirReadToTheirLastStep) {
  RecordingEnv env;
  auto repo = NewFileRepo(path, &env);
  static const struct {
    const char* name;
    std::function<base::Error(FileRepo&)> op;
  } kOps[] = {
      {"Add", [](FileRepo& r) { return r.Add(kA); }},
      {"Remove", [](FileRepo& r) { return r.Remove("ARACAJU", "Default"); }},
      {"Remove of nothing", [](FileRepo& r) { return r.Remove("BELEM", "Default"); }},
      {"RemoveAll", [](FileRepo& r) { return r.RemoveAll(); }},
  };
  for (const auto& o : kOps) {
    SCOPED_TRACE(o.name);
    env.log.clear();
    ASSERT_FALSE(o.op(*repo));
    ASSERT_GE(env.log.size(), 3u);
    EXPECT_EQ(env.log[0], "open-lock " + lock);
    EXPECT_EQ(env.log[1], "lock " + lock);
    EXPECT_EQ(env.log.back(), "close " + lock);
    EXPECT_EQ(env.count("open-lock "), 1);
    EXPECT_TRUE(env.open.empty());
  }
  // A repository of its own: this one may still hold the version it read last.
  env.log.clear();
  ASSERT_TRUE(NewFileRepo(path, &env)->List().has_value());
  EXPECT_THAT(env.log, ElementsAre("read " + path));
}

TEST_F(FileRepoEnvTest, WaitingForAStuckWriterEndsWithAClearErrorAfterTheBound) {
  struct HeldEnv : RecordingEnv {
    base::Error TryLock(const FileHandle& file) override {
      (void)RecordingEnv::TryLock(file);
      return base::PathError("lock", file.path, EWOULDBLOCK);
    }
  } env;
  auto repo = NewFileRepo(path, &env, {.lockWait = std::chrono::milliseconds(50)});
  for (const auto& write : {std::function<base::Error()>([&] { return repo->Add(kA); }),
                            std::function<base::Error()>([&] { return repo->RemoveAll(); })}) {
    env.log.clear();
    const auto start = std::chrono::steady_clock::now();
    base::Error err = write();
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(err.message(), "xmlrepo: lock: wait " + lock + " for 50ms: held by another writer");
    EXPECT_TRUE(err.Is(ErrLockTimeout));
    EXPECT_GE(waited, std::chrono::milliseconds(50));
    // At least the first try and the one at the bound: on a loaded machine a single poll can
    // oversleep the whole wait.
    EXPECT_GE(env.count("lock "), 2) << "the lock was not retried";
    EXPECT_EQ(env.count("read "), 0);
    EXPECT_TRUE(env.open.empty());
  }
  EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml.lock"));
}

TEST_F(FileRepoEnvTest, TemporaryNamesAreRedrawnWhileTheyExist) {
  RecordingEnv env;
  auto repo = NewFileRepo(path, &env);
  ASSERT_FALSE(repo->Add(kA));
  // Directories, which no write removes, hold the names 7 of the file and of its backup.
  ASSERT_TRUE(std::filesystem::create_directory(path + ".tmp-7"));
  ASSERT_TRUE(std::filesystem::create_directory(bak + ".tmp-7"));
  env.log.clear();
  env.randoms = {7, 7, 4294967295u, 7, 9};
  ASSERT_FALSE(repo->Add(kB));
  EXPECT_EQ(env.count("create " + path + ".tmp-7 "), 2);
  EXPECT_THAT(env.log, ::testing::Contains("create " + path + ".tmp-4294967295 600"));
  EXPECT_THAT(env.log, ::testing::Contains("link " + path + " " + bak + ".tmp-7"));
  EXPECT_THAT(env.log, ::testing::Contains("rename " + bak + ".tmp-9 " + bak));
  EXPECT_THAT(dir.names(),
              ElementsAre("Quorvane.xml", "Quorvane.xml.bak", "Quorvane.xml.bak.tmp-7",
                          "Quorvane.xml.history", "Quorvane.xml.lock", "Quorvane.xml.tmp-7"));
}

TEST_F(FileRepoEnvTest, CreatingTheTemporaryFileGivesUpAfterTenThousandNames) {
  RecordingEnv env;
  auto repo = NewFileRepo(path, &env);
  ASSERT_TRUE(std::filesystem::create_directory(path + ".tmp-7"));
  env.randoms = std::deque<std::uint32_t>(10001, 7);
  base::Error err = repo->Add(kA);
  EXPECT_EQ(err.message(), "xmlrepo: create tmp: open " + path + ".tmp-7: o arquivo ja existe");
  ASSERT_NE(err.As<base::SysErrorKind>(), nullptr);
  EXPECT_EQ(err.As<base::SysErrorKind>()->code(), EEXIST);
  EXPECT_EQ(env.count("create "), 10000);
  EXPECT_EQ(ReadBytes(path), std::nullopt);
}

TEST_F(FileRepoEnvTest, BareFileNameWritesInTheWorkingDirectory) {
  char* old = ::getcwd(nullptr, 0);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  RecordingEnv env;
  env.randoms = {5, 6, 8};
  auto repo = NewFileRepo("Quorvane.xml", &env);
  base::Error first = repo->Add(kA);
  WriteBytes("Quorvane.xml.tmp-3", "left by a killed writer");
  base::Error second = repo->Add(kB);
  ASSERT_EQ(::chdir(old), 0);
  std::free(old);
  ASSERT_FALSE(first) << first.message();
  ASSERT_FALSE(second) << second.message();
  EXPECT_THAT(env.log, ::testing::Contains("open-lock Quorvane.xml.lock"));
  EXPECT_THAT(env.log, ::testing::Contains("list ."));
  EXPECT_THAT(env.log, ::testing::Contains("remove Quorvane.xml.tmp-3"));
  EXPECT_THAT(env.log, ::testing::Contains("rename Quorvane.xml.tmp-5 Quorvane.xml"));
  EXPECT_THAT(env.log, ::testing::Contains("rename Quorvane.xml.bak.tmp-8 Quorvane.xml.bak"));
  EXPECT_EQ(env.log[env.log.size() - 2], "syncdir .");
  EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml", "Quorvane.xml.bak", "Quorvane.xml.history",
                                       "Quorvane.xml.lock"));
}

#ifndef _WIN32  // mode bits: on Windows the attributes are kept (fs_env_win32_test.cpp)
// The new file is created private and given the parameter file's bits before it takes its
// place; the very first file is created with 0666 and the umask decides.
TEST_F(FileRepoEnvTest, TheNewFileGetsTheBitsOfTheFileItReplaces) {
  RecordingEnv env;
  auto repo = NewFileRepo(path, &env);
  env.randoms = {1};
  ASSERT_FALSE(repo->Add(kA));
  EXPECT_THAT(env.log, ::testing::Contains("create " + path + ".tmp-1 666"));
  EXPECT_EQ(env.count("chmod "), 0);

  ASSERT_EQ(::chmod(path.c_str(), 0604), 0);
  env.log.clear();
  env.randoms = {2};
  ASSERT_FALSE(repo->Add(kB));
  const auto chmod = env.indexOf("chmod " + path + ".tmp-2 604");
  EXPECT_EQ(env.indexOf("create " + path + ".tmp-2 600"), chmod - 1);
  EXPECT_LT(chmod, env.indexOf("write " + path + ".tmp-2"));
  EXPECT_EQ(test::PermissionBitsOf(path), 0604u);
}
#endif

// Where the file system has no hard links, the backup is a flushed copy with the bits of the
// file it copies, renamed over the backup in one step.
TEST_F(FileRepoEnvTest, WithoutHardLinksTheBackupIsACopyRenamedIntoPlace) {
  struct NoLinks : RecordingEnv {
    int code = 0;
    base::Error Link(const std::string& from, const std::string& to) override {
      log.push_back("link " + from + " " + to);
      return base::PathError("link", from + " " + to, code);
    }
  } env;
  // The history's own copies would draw temporary names too: this is about the backup alone.
  auto repo = NewFileRepo(path, &env, kNoHistory);
  for (int code : {EPERM, EXDEV, ENOTSUP, EMLINK}) {
    SCOPED_TRACE(std::strerror(code));
    env.code = code;
    std::remove(path.c_str());
    WriteBytes(bak, "an older generation");
    ASSERT_EQ(::chmod(bak.c_str(), 0666), 0);
    ASSERT_FALSE(repo->Add(kA));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::string previous = *ReadBytes(path);
    env.log.clear();
    env.randoms = {1, 2, 3};
    base::Error err = repo->Add(kB);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(ReadBytes(bak), previous);
#ifndef _WIN32  // Windows files have no mode bits
    EXPECT_EQ(test::PermissionBitsOf(bak), 0640u);
    EXPECT_EQ(test::PermissionBitsOf(path), 0640u);
#endif
    const std::string copy = bak + ".tmp-3";
    const auto renamed = env.indexOf("rename " + copy + " " + bak);
    ASSERT_GE(renamed, 0);
    EXPECT_LT(env.indexOf("link " + path + " " + bak + ".tmp-2"),
              env.indexOf("create " + copy + " 600"));
#ifndef _WIN32
    EXPECT_LT(env.indexOf("chmod " + copy + " 640"), env.indexOf("write " + copy));
#endif
    EXPECT_LT(env.indexOf("sync " + copy), renamed);
    EXPECT_LT(renamed, env.indexOf("rename " + path + ".tmp-1 " + path));
    EXPECT_TRUE(env.open.empty());
    EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml", "Quorvane.xml.bak", "Quorvane.xml.lock"));
  }
}

// The steps of a write at which FaultEnv can fail.
enum class Step {
  kOpenLock,
  kLock,
  kRead,
  kStat,
  kCreateTmp,
  kChmodTmp,
  kWriteTmp,
  kSyncTmp,
  kCloseTmp,
  kLink,
  kOpenSource,
  kStatSource,
  kCreateBackup,
  kChmodBackup,
  kReadSource,
  kWriteBackup,
  kSyncBackup,
  kCloseBackup,
  kRenameBackup,
  kRename,
  kSyncDir,
};

// Fails one chosen step with a chosen errno; every other call goes to the real file system.
// A failing Close still releases the descriptor, as close(2) does. With `noLinks`, every hard
// link fails as on a file system without them, and backups are copied.
class FaultEnv : public RecordingEnv {
 public:
  FaultEnv(Step step, int code, bool noLinks = false)
      : injected(base::PathError("fault", "x", code)), step_(step), noLinks_(noLinks) {}

  bool armed = false;
  base::Error injected;

  std::expected<FileHandle, base::Error> OpenLockFile(const std::string& path) override {
    if (fires(Step::kOpenLock)) return std::unexpected(injected);
    return RecordingEnv::OpenLockFile(path);
  }
  base::Error TryLock(const FileHandle& file) override {
    if (fires(Step::kLock)) return injected;
    base::Error err = RecordingEnv::TryLock(file);
    locked_ = !err;
    return err;
  }
  std::expected<std::string, base::Error> ReadFile(const std::string& path) override {
    if (fires(Step::kRead)) return std::unexpected(injected);
    return RecordingEnv::ReadFile(path);
  }
  // Only the write's look at the file's bits, under the lock: Remove's look for the file before
  // it locks counts as no step of the write.
  std::expected<mode_t, base::Error> FilePermissionBits(const std::string& path) override {
    if (locked_ && fires(Step::kStat)) return std::unexpected(injected);
    return RecordingEnv::FilePermissionBits(path);
  }
  std::expected<FileHandle, base::Error> CreateExclusive(const std::string& path,
                                                         mode_t mode) override {
    if (fires(IsBakTmp(path) ? Step::kCreateBackup : Step::kCreateTmp)) {
      return std::unexpected(injected);
    }
    return RecordingEnv::CreateExclusive(path, mode);
  }
  base::Error SetPermissionBits(const FileHandle& file, mode_t mode) override {
    if (fires(IsBakTmp(file.path) ? Step::kChmodBackup : Step::kChmodTmp)) return injected;
    return RecordingEnv::SetPermissionBits(file, mode);
  }
  std::expected<FileHandle, base::Error> OpenForRead(const std::string& path) override {
    if (fires(Step::kOpenSource)) return std::unexpected(injected);
    return RecordingEnv::OpenForRead(path);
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
    if (file.path.ends_with(".lock")) locked_ = false;
    if (IsTmp(file.path) && fires(Step::kCloseTmp)) return injected;
    if (IsBakTmp(file.path) && fires(Step::kCloseBackup)) return injected;
    return err;
  }
  base::Error Link(const std::string& from, const std::string& to) override {
    if (fires(Step::kLink)) return injected;
    if (noLinks_) return base::PathError("link", from + " " + to, EXDEV);
    return RecordingEnv::Link(from, to);
  }
  base::Error Rename(const std::string& from, const std::string& to) override {
    if (fires(IsBakTmp(from) ? Step::kRenameBackup : Step::kRename)) return injected;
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
  bool noLinks_;
  bool locked_ = false;
};

TEST_F(FileRepoEnvTest, FailureAtEveryStepOfAWriteFollowsTheFailureTable) {
  // Which backups the step belongs to: by hard link, by copy (no hard links), or both.
  enum class Via { kBoth, kLink, kCopy };
  static const struct {
    Step step;
    Via via;
    const char* prefix;
    bool backupIsCurrent;  // else the backup is the generation before, untouched
  } kCases[] = {
      {Step::kOpenLock, Via::kBoth, "xmlrepo: lock: ", false},
      {Step::kLock, Via::kBoth, "xmlrepo: lock: ", false},
      {Step::kRead, Via::kBoth, "xmlrepo: read {path}: ", false},
      {Step::kStat, Via::kBoth, "xmlrepo: stat {path}: ", false},
      {Step::kCreateTmp, Via::kBoth, "xmlrepo: create tmp: ", false},
      {Step::kChmodTmp, Via::kBoth, "xmlrepo: chmod tmp: ", false},
      {Step::kWriteTmp, Via::kBoth, "xmlrepo: write tmp: ", false},
      {Step::kSyncTmp, Via::kBoth, "xmlrepo: fsync tmp: ", false},
      {Step::kCloseTmp, Via::kBoth, "xmlrepo: close tmp: ", false},
      {Step::kLink, Via::kLink, "xmlrepo: backup: ", false},
      {Step::kOpenSource, Via::kCopy, "xmlrepo: backup: ", false},
      {Step::kStatSource, Via::kCopy, "xmlrepo: backup: ", false},
      {Step::kCreateBackup, Via::kCopy, "xmlrepo: backup: ", false},
      {Step::kChmodBackup, Via::kCopy, "xmlrepo: backup: ", false},
      {Step::kReadSource, Via::kCopy, "xmlrepo: backup: ", false},
      {Step::kWriteBackup, Via::kCopy, "xmlrepo: backup: ", false},
      {Step::kSyncBackup, Via::kCopy, "xmlrepo: backup: ", false},
      {Step::kCloseBackup, Via::kCopy, "xmlrepo: backup: ", false},
      {Step::kRenameBackup, Via::kBoth, "xmlrepo: backup: ", false},
      {Step::kRename, Via::kBoth, "xmlrepo: rename tmp -> {path}: ", true},
  };
  // Errors that no step treats specially (as it does absence, an existing name, a held lock or
  // missing hard links), a different one at each step.
  static const int kCodes[] = {EIO,    ENOSPC, EROFS,  E2BIG,  EFBIG,  EBADF, EINVAL,
                               ENOMEM, EFAULT, ENFILE, EMFILE, ENOLCK, EDOM,  ERANGE};
  std::size_t nth = 0;
  for (bool noLinks : {false, true}) {
    for (const auto& c : kCases) {
      if (c.via == (noLinks ? Via::kLink : Via::kCopy)) continue;
      std::string prefix = c.prefix;
      if (auto at = prefix.find("{path}"); at != std::string::npos) prefix.replace(at, 6, path);
      SCOPED_TRACE(prefix + " (step " + std::to_string(static_cast<int>(c.step)) +
                   (noLinks ? ", no hard links)" : ")"));
      std::remove(path.c_str());
      std::remove(bak.c_str());

      const int code = kCodes[nth++ % std::size(kCodes)];
      FaultEnv env(c.step, code, noLinks);
      auto repo = NewFileRepo(path, &env, kNoHistory);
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
        EXPECT_EQ(ReadBytes(bak), c.backupIsCurrent ? current : older);
        EXPECT_THAT(dir.names(),
                    ElementsAre("Quorvane.xml", "Quorvane.xml.bak", "Quorvane.xml.lock"));
        EXPECT_TRUE(env.open.empty()) << "a file was left open";
        // A new file, never a write into the backup: it may be a second name of the file.
        std::remove(bak.c_str());
        WriteBytes(bak, older);
      }
    }
  }
}

// The directory flush comes after the rename: when it fails, the new file is already in place
// and the caller is told that its durability is not assured.
TEST_F(FileRepoEnvTest, FailedDirectoryFlushIsReportedAfterTheRename) {
  FaultEnv env(Step::kSyncDir, EIO);
  auto repo = NewFileRepo(path, &env, kNoHistory);
  ASSERT_FALSE(repo->Add(kA));
  const std::string previous = *ReadBytes(path);
  env.armed = true;
  base::Error err = repo->Add(kB);
  EXPECT_EQ(err.message(), "xmlrepo: fsync dir: " + env.injected.message());
  EXPECT_TRUE(err.Is(env.injected));
  EXPECT_EQ(ReadBytes(path), writeTables({kA, kB}).value_or("writer failed"));
  EXPECT_EQ(ReadBytes(bak), previous);
  EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml", "Quorvane.xml.bak", "Quorvane.xml.lock"));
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
  // With no parameter file there is nothing to back up: no backup step is even tried.
  FaultEnv env(Step::kLink, EIO);
  auto repo = NewFileRepo(path, &env);
  env.armed = true;
  ASSERT_FALSE(repo->RemoveAll());
  EXPECT_TRUE(env.armed);
  EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml", "Quorvane.xml.lock"));
}

}  // namespace
}  // namespace mirvale::xmlrepo
