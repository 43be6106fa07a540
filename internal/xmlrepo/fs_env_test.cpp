// The POSIX environment's guarantees that the repository's safe rewrite rests on.
#include "internal/xmlrepo/fs_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "internal/xmlrepo/repo_for_test.h"

namespace mirvale::xmlrepo {
namespace {

using ::testing::ElementsAre;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

TEST(PosixFsEnvTest, CreateExclusiveRefusesAnExistingNameAndSetsTheBits) {
  ScratchDir dir;
  FsEnv* env = DefaultFsEnv();
  const std::string p = dir.file("f.tmp-1");
  mode_t old = ::umask(022);
  auto file = env->CreateExclusive(p, 0600);
  ::umask(old);
  ASSERT_TRUE(file.has_value()) << file.error().message();
  EXPECT_FALSE(env->Write(*file, "abc"));
  EXPECT_EQ(env->PermissionBits(*file).value_or(0), 0600u);
  EXPECT_FALSE(env->Sync(*file));
  EXPECT_FALSE(env->Close(*file));
  EXPECT_EQ(ReadBytes(p), "abc");

  auto again = env->CreateExclusive(p, 0600);
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().message(), "open " + p + ": o arquivo ja existe");
  EXPECT_EQ(base::ErrnoOf(again.error()), EEXIST);
  EXPECT_EQ(ReadBytes(p), "abc");
}

TEST(PosixFsEnvTest, RenameReplacesAndLinkAddsANameWithoutReplacing) {
  ScratchDir dir;
  FsEnv* env = DefaultFsEnv();
  const std::string a = dir.file("a"), b = dir.file("b"), c = dir.file("c");
  WriteBytes(a, "new");
  WriteBytes(b, "b");
  EXPECT_FALSE(env->Rename(a, b));
  EXPECT_EQ(ReadBytes(b), "new");
  EXPECT_EQ(ReadBytes(a), std::nullopt);
  EXPECT_FALSE(env->SyncDir(dir.path()));

  EXPECT_FALSE(env->Link(b, c));
  EXPECT_EQ(ReadBytes(c), "new");
  WriteBytes(a, "a");
  EXPECT_EQ(base::ErrnoOf(env->Link(a, c)), EEXIST);
  EXPECT_EQ(ReadBytes(c), "new");
  // Two names of one file: the rename does nothing and both stay.
  EXPECT_FALSE(env->Rename(b, c));
  EXPECT_EQ(ReadBytes(b), "new");

  auto names = env->ListDir(dir.path());
  ASSERT_TRUE(names.has_value()) << names.error().message();
  EXPECT_EQ(std::set<std::string>(names->begin(), names->end()),
            (std::set<std::string>{"a", "b", "c"}));
}

TEST(PosixFsEnvTest, PermissionBitsAreReadAndSetExactlyWhateverTheUmask) {
  ScratchDir dir;
  FsEnv* env = DefaultFsEnv();
  const std::string p = dir.file("f");
  const mode_t old = ::umask(077);
  auto file = env->CreateExclusive(p, 0600);
  ASSERT_TRUE(file.has_value());
  EXPECT_FALSE(env->SetPermissionBits(*file, 0664));
  EXPECT_FALSE(env->Close(*file));
  ::umask(old);
  EXPECT_EQ(env->FilePermissionBits(p).value_or(0), 0664u);
  EXPECT_EQ(base::ErrnoOf(env->FilePermissionBits(dir.file("missing")).error()), ENOENT);
}

// The writers' lock belongs to the open lock file: a second open, in this process or another,
// is refused until the first is closed.
TEST(PosixFsEnvTest, LockIsHeldByTheOpenFileUntilItIsClosed) {
  ScratchDir dir;
  FsEnv* env = DefaultFsEnv();
  const std::string p = dir.file("f.lock");
  auto first = env->OpenLockFile(p);
  auto second = env->OpenLockFile(p);
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_FALSE(env->TryLock(*first));
  base::Error refused = env->TryLock(*second);
  EXPECT_EQ(base::ErrnoOf(refused), EWOULDBLOCK);
  EXPECT_EQ(refused.message(), "lock " + p + ": Resource temporarily unavailable");
  EXPECT_FALSE(env->Close(*first));
  EXPECT_FALSE(env->TryLock(*second));
  EXPECT_FALSE(env->Close(*second));
  EXPECT_EQ(ReadBytes(p), "");
  EXPECT_EQ(base::ErrnoOf(env->OpenLockFile(dir.file("missing") + "/f.lock").error()), ENOENT);
}

// Whoever may only read the lock file may not write the parameter file either: opening it
// read-only would let every reader hold the writers' lock.
TEST(PosixFsEnvTest, ALockFileThatIsReadOnlyForUsIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root can write any file";
  ScratchDir dir;
  FsEnv* env = DefaultFsEnv();
  const std::string p = dir.file("f.lock");
  WriteBytes(p, "");
  ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
  auto file = env->OpenLockFile(p);
  ASSERT_FALSE(file.has_value());
  EXPECT_EQ(base::ErrnoOf(file.error()), EACCES);
}

TEST(PosixFsEnvTest, ErrorsCarryTheErrnoAndThePath) {
  ScratchDir dir;
  FsEnv* env = DefaultFsEnv();
  WriteBytes(dir.file("plain"), "x");
  static const struct {
    std::string path;
    int code;
  } kCases[] = {
      {dir.file("missing"), ENOENT},
      {dir.file("plain") + "/below", ENOTDIR},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.path);
    auto read = env->ReadFile(c.path);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(base::ErrnoOf(read.error()), c.code);
    EXPECT_EQ(read.error().message().rfind("open " + c.path + ": ", 0), 0u);
    EXPECT_EQ(base::ErrnoOf(env->Remove(c.path)), c.code);
    EXPECT_EQ(base::ErrnoOf(env->SyncDir(c.path)), c.code);
    EXPECT_EQ(base::ErrnoOf(env->Rename(c.path, dir.file("x"))), c.code);
    EXPECT_EQ(base::ErrnoOf(env->Link(c.path, dir.file("x"))), c.code);
    EXPECT_EQ(base::ErrnoOf(env->ListDir(c.path).error()), c.code);
  }
}

TEST(PosixFsEnvTest, RandomNumbersVary) {
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 16; ++i) seen.insert(DefaultFsEnv()->RandomU32());
  EXPECT_GT(seen.size(), 8u);
}

// A second close of a descriptor number can close a file another thread has just opened under
// it: ScopedClose closes once, on the way out or when asked (giving the close's error), and
// never a handle it has handed on by a move.
TEST(ScopedCloseTest, ClosesEachFileOnceOnTheWayOutOrWhenAsked) {
  struct CloseLog : FsEnvWrapper {
    CloseLog() : FsEnvWrapper(DefaultFsEnv()) {}
    std::vector<std::string> closed;
    base::Error failure;
    base::Error Close(const FileHandle& file) override {
      closed.push_back(file.path);
      base::Error err = target()->Close(file);
      return failure ? failure : err;
    }
  } env;
  ScratchDir dir;
  auto open = [&](const std::string& name) {
    WriteBytes(dir.file(name), "x");
    return env.OpenForRead(dir.file(name)).value();
  };
  {
    ScopedClose first(&env, open("a"));
    ScopedClose moved(std::move(first));
    ScopedClose notOpen(&env, FileHandle{});
  }
  EXPECT_THAT(env.closed, ElementsAre(dir.file("a")));

  env.failure = base::SysError(EIO);
  {
    ScopedClose file(&env, open("b"));
    EXPECT_TRUE(file.Close().Is(env.failure));
    EXPECT_FALSE(file.Close());
  }
  EXPECT_THAT(env.closed, ElementsAre(dir.file("a"), dir.file("b")));
}

}  // namespace
}  // namespace mirvale::xmlrepo
