// The POSIX environment's guarantees that the repository's safe rewrite rests on.
#include "internal/xmlrepo/fs_env.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <set>
#include <string>

#include "internal/xmlrepo/repo_test_util.h"

namespace mirvale::xmlrepo {
namespace {

using testing::ReadBytes;
using testing::ScratchDir;
using testing::WriteBytes;

int ErrnoOf(const base::Error& err) {
  const base::SysErrorKind* sys = err.As<base::SysErrorKind>();
  return sys == nullptr ? 0 : sys->code();
}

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
  EXPECT_EQ(again.error().message(), "open " + p + ": File exists");
  EXPECT_EQ(ErrnoOf(again.error()), EEXIST);
  EXPECT_EQ(ReadBytes(p), "abc");
}

TEST(PosixFsEnvTest, OpenForWriteTruncatesAndRenameReplaces) {
  ScratchDir dir;
  FsEnv* env = DefaultFsEnv();
  const std::string a = dir.file("a"), b = dir.file("b");
  WriteBytes(a, "a long old content");
  auto out = env->OpenForWrite(a, 0644);
  ASSERT_TRUE(out.has_value());
  EXPECT_FALSE(env->Write(*out, "new"));
  EXPECT_FALSE(env->Close(*out));
  EXPECT_EQ(ReadBytes(a), "new");

  WriteBytes(b, "b");
  EXPECT_FALSE(env->Rename(a, b));
  EXPECT_EQ(ReadBytes(b), "new");
  EXPECT_EQ(ReadBytes(a), std::nullopt);
  EXPECT_FALSE(env->SyncDir(dir.path()));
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
    EXPECT_EQ(ErrnoOf(read.error()), c.code);
    EXPECT_EQ(read.error().message().rfind("open " + c.path + ": ", 0), 0u);
    EXPECT_EQ(ErrnoOf(env->Remove(c.path)), c.code);
    EXPECT_EQ(ErrnoOf(env->SyncDir(c.path)), c.code);
    EXPECT_EQ(ErrnoOf(env->Rename(c.path, dir.file("x"))), c.code);
  }
}

TEST(PosixFsEnvTest, RandomNumbersVary) {
  std::set<std::uint32_t> seen;
  for (int i = 0; i < 16; ++i) seen.insert(DefaultFsEnv()->RandomU32());
  EXPECT_GT(seen.size(), 8u);
}

}  // namespace
}  // namespace mirvale::xmlrepo
