// The Windows file system under the repository: what another program holding the file does to a
// replacement, the writers' lock, read-only files, attributes and the forms of a Windows path.
#include "internal/xmlrepo/fs_env_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "internal/base/win32.h"
#include "internal/xmlrepo/file_repo.h"
#include "internal/xmlrepo/repo_for_test.h"
#include "internal/xmlrepo/side_files.h"

namespace mirvale::xmlrepo {
namespace {

using base::Widen;
using test::ReadBytes;
using test::ScratchDir;
using test::WriteBytes;

// A handle another program holds on `path`, with the sharing it allows others.
class Holder {
 public:
  Holder(const std::string& path, DWORD share)
      : h_(CreateFileW(Widen(path).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Holder() {
    if (h_ != INVALID_HANDLE_VALUE) CloseHandle(h_);
  }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;
  bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
  std::string read() const {
    char buf[256];
    DWORD got = 0;
    SetFilePointer(h_, 0, nullptr, FILE_BEGIN);
    if (!ReadFile(h_, buf, sizeof buf, &got, nullptr)) return "<failed>";
    return std::string(buf, got);
  }

 private:
  HANDLE h_;
};

class Win32FsEnvTest : public ::testing::Test {
 protected:
  ScratchDir dir_;
  std::string file_ = dir_.file("Parametros.xml");
  std::unique_ptr<FsEnv> env_ = NewWin32FsEnv(std::chrono::milliseconds(50));
};

// Another program's open of the file either shares it for deletion (a reader such as this
// program's own, or a viewer) and the replacement goes through under it, the reader keeping the
// version it opened; or it does not (a scanner, an editor) and the replacement, retried for its
// time, fails naming the file, with the file as it was and the new version not taken.
TEST_F(Win32FsEnvTest, AReplacementGoesUnderAReaderAndIsRefusedByAHolderThatDoesNotShare) {
  const struct {
    const char* name;
    DWORD share;
    bool replaced;
  } cases[] = {
      {"reader sharing deletion", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
      {"holder without deletion", FILE_SHARE_READ | FILE_SHARE_WRITE, false},
      {"exclusive holder", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(file_, "old");
    WriteBytes(file_ + ".tmp-1", "new");
    {
      const Holder holder(file_, c.share);
      ASSERT_TRUE(holder.ok());
      const base::Error err = env_->Rename(file_ + ".tmp-1", file_);
      if (c.replaced) {
        ASSERT_FALSE(err) << err.message();
        EXPECT_EQ(holder.read(), "old") << "the reader keeps the version it opened";
      } else {
        ASSERT_TRUE(err);
        EXPECT_NE(err.message().find("rename " + file_ + ".tmp-1 " + file_ + ": "),
                  std::string::npos)
            << err.message();
        EXPECT_EQ(ReadBytes(file_ + ".tmp-1"), "new");
      }
    }
    EXPECT_EQ(ReadBytes(file_), c.replaced ? "new" : "old");
    (void)env_->Remove(file_ + ".tmp-1");
  }
}

// The repository's own write while an editor holds the file: a clear error, file and backup
// untouched, no temporary file left; once the editor lets go, the same write succeeds.
TEST_F(Win32FsEnvTest, ARepositoryWriteRefusedByAHolderLosesNothing) {
  FileRepo repo(file_, env_.get());
  ASSERT_FALSE(repo.Add({"GOIANIA - GO - CLOUD", "u1", "1;2", "Default", "CLOUD"}));
  ASSERT_FALSE(repo.Add({"CAMPINAS - SP - CLOUD", "u2", "3;4", "Default", "CLOUD"}));
  const auto before = ReadBytes(file_);
  const auto backupBefore = ReadBytes(file_ + ".bak");
  ASSERT_TRUE(backupBefore.has_value());
  {
    const Holder editor(file_, FILE_SHARE_READ);
    ASSERT_TRUE(editor.ok());
    const base::Error err = repo.Add({"NATAL - RN - CLOUD", "u3", "5;6", "Default", "CLOUD"});
    ASSERT_TRUE(err);
    EXPECT_NE(err.message().find(file_), std::string::npos) << err.message();
  }
  EXPECT_EQ(ReadBytes(file_), before);
  EXPECT_EQ(ReadBytes(file_ + ".bak"), backupBefore);
  // The backup's second name, which the holder kept from being renamed or removed, goes with the
  // next write's sweep.
  ASSERT_FALSE(repo.Add({"NATAL - RN - CLOUD", "u3", "5;6", "Default", "CLOUD"}));
  for (const std::string& name : dir_.names()) {
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
  }
  auto rows = repo.List();
  ASSERT_TRUE(rows.has_value());
  EXPECT_EQ(rows->size(), 3u);
}

// Each kept version is a second name of the file it was (or a copy): the replacement that
// follows must leave its bytes alone, and the folder is made once and then reused.
TEST_F(Win32FsEnvTest, TheHistoryKeepsEachReplacedVersionsOwnBytes) {
  FileRepo repo(file_, env_.get());
  ASSERT_FALSE(repo.Add({"GOIANIA - GO - CLOUD", "u1", "1;2", "Default", "CLOUD"}));
  const auto first = ReadBytes(file_);
  ASSERT_FALSE(repo.Add({"CAMPINAS - SP - CLOUD", "u2", "3;4", "Default", "CLOUD"}));
  const auto second = ReadBytes(file_);
  ASSERT_FALSE(repo.Add({"NATAL - RN - CLOUD", "u3", "5;6", "Default", "CLOUD"}));
  auto versions = repo.History();
  ASSERT_TRUE(versions.has_value()) << versions.error().message();
  ASSERT_EQ(versions->size(), 2u);
  EXPECT_EQ(ReadBytes((*versions)[0].file), second);
  EXPECT_EQ(ReadBytes((*versions)[1].file), first);
  EXPECT_EQ(base::ErrnoOf(env_->MakeDir(file_ + ".history", 0700)), EEXIST);
  EXPECT_EQ(base::ErrnoOf(env_->MakeDir(dir_.file("none") + "\\sub", 0700)), ENOENT);
}

// The writers' lock belongs to one open of the lock file: a second open (another repository, or
// another process) cannot take it until the first is closed.
TEST_F(Win32FsEnvTest, TheWritersLockExcludesEveryOtherOpenUntilClosed) {
  const std::string lock = lockPathFor(file_);
  auto first = env_->OpenLockFile(lock);
  auto second = env_->OpenLockFile(lock);
  ASSERT_TRUE(first.has_value()) << first.error().message();
  ASSERT_TRUE(second.has_value()) << second.error().message();
  ASSERT_FALSE(env_->TryLock(*first));
  const base::Error refused = env_->TryLock(*second);
  ASSERT_TRUE(refused);
  EXPECT_EQ(base::ErrnoOf(refused), EWOULDBLOCK);
  EXPECT_TRUE(refused.message().starts_with("lock " + lock + ": ")) << refused.message();
  ASSERT_FALSE(env_->Close(*first));
  EXPECT_FALSE(env_->TryLock(*second));
  EXPECT_FALSE(env_->Close(*second));
}

// A read-only parameter file is the operator's choice: the write is refused with the file's name
// and nothing changes. The bits the repository reads say so.
TEST_F(Win32FsEnvTest, AReadOnlyFileIsRefusedAndKept) {
  FileRepo repo(file_, env_.get());
  ASSERT_FALSE(repo.Add({"GOIANIA - GO - CLOUD", "u1", "1;2", "Default", "CLOUD"}));
  const auto before = ReadBytes(file_);
  ASSERT_TRUE(SetFileAttributesW(Widen(file_).c_str(), FILE_ATTRIBUTE_READONLY));
  auto bits = env_->FilePermissionBits(file_);
  ASSERT_TRUE(bits.has_value());
  EXPECT_EQ(*bits, 0444);
  const base::Error err = repo.Add({"NATAL - RN - CLOUD", "u3", "5;6", "Default", "CLOUD"});
  EXPECT_TRUE(err);
  EXPECT_EQ(ReadBytes(file_), before);
  ASSERT_TRUE(SetFileAttributesW(Widen(file_).c_str(), FILE_ATTRIBUTE_NORMAL));
}

// The replacement keeps the replaced file's attributes.
TEST_F(Win32FsEnvTest, AReplacementKeepsTheFilesAttributes) {
  WriteBytes(file_, "old");
  WriteBytes(file_ + ".tmp-2", "new");
  ASSERT_TRUE(SetFileAttributesW(Widen(file_).c_str(), FILE_ATTRIBUTE_HIDDEN));
  const DWORD set = GetFileAttributesW(Widen(file_).c_str());
  if ((set & FILE_ATTRIBUTE_HIDDEN) == 0) GTEST_SKIP() << "this file system keeps no attributes";
  ASSERT_FALSE(env_->Rename(file_ + ".tmp-2", file_));
  EXPECT_EQ(ReadBytes(file_), "new");
  // Wine 8's ReplaceFileW moves the replacement without the replaced file's attributes (Windows'
  // keeps them): this check can only be made on Windows itself.
  if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr) {
    GTEST_SKIP() << "Wine does not carry attributes over in ReplaceFileW";
  }
  EXPECT_NE(GetFileAttributesW(Widen(file_).c_str()) & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// One file reached through every form of a Windows path: the drive's, the extended form, either
// separator, and a non-ASCII name; the side files are found beside each.
TEST_F(Win32FsEnvTest, EveryFormOfAPathReachesTheSameFile) {
  wchar_t full[MAX_PATH];
  ASSERT_NE(GetFullPathNameW(Widen(dir_.path()).c_str(), MAX_PATH, full, nullptr), 0u);
  std::string root = base::Narrow(full);
  for (char& c : root) {
    if (c == '/') c = '\\';
  }
  const std::string name = "Par\xC3\xA2metros S\xC3\xA3o Jos\xC3\xA9.xml";
  std::string mixed = root + "/" + name;
  const struct {
    const char* form;
    std::string path;
  } cases[] = {
      {"drive letter, backslashes", root + "\\" + name},
      {"forward slashes",
       [&] {
         std::string p = root + "\\" + name;
         for (char& c : p) {
           if (c == '\\') c = '/';
         }
         return p;
       }()},
      {"mixed separators", mixed},
      {"extended-length prefix", "\\\\?\\" + root + "\\" + name},
      // Relative to the current folder (the test's folder, set below), as an operator types it.
      {"bare name", name},
      {"dot and backslash", ".\\" + name},
  };
  wchar_t before[MAX_PATH];
  ASSERT_NE(GetCurrentDirectoryW(MAX_PATH, before), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(full));
  struct Back {
    const wchar_t* to;
    ~Back() { SetCurrentDirectoryW(to); }
  } back{before};
  WriteBytes((std::filesystem::path(Widen(root)) / std::filesystem::path(Widen(name))).string(),
             "");
  std::filesystem::remove(std::filesystem::path(Widen(root)) / std::filesystem::path(Widen(name)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    FileRepo repo(c.path, env_.get());
    ASSERT_FALSE(repo.Add({"GOIANIA - GO - CLOUD", "u1", "1;2", "Default", "CLOUD"}));
    ASSERT_FALSE(repo.Add({"NATAL - RN - CLOUD", "u3", "5;6", "Default", "CLOUD"}));
    auto listed = FileRepo(root + "\\" + name, env_.get()).List();
    ASSERT_TRUE(listed.has_value()) << listed.error().message();
    EXPECT_EQ(listed->size(), 2u);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(Widen(root + "\\" + name + ".bak"))));
    if (c.path != name) {
      EXPECT_EQ(dirOf(c.path).size() + 1 + baseOf(c.path).size(), c.path.size());
    }
    EXPECT_EQ(baseOf(c.path), name);
    ASSERT_FALSE(repo.RemoveAll());
    for (const char* suffix : {"", ".bak", ".lock"}) {
      std::filesystem::remove(std::filesystem::path(Widen(root + "\\" + name + suffix)));
    }
  }
}

TEST(Win32SideFiles, EitherSeparatorEndsAFolder) {
  const struct {
    std::string path, dir, base;
  } cases[] = {
      {"C:\\dados\\p.xml", "C:\\dados", "p.xml"},
      {"C:/dados/p.xml", "C:/dados", "p.xml"},
      {"C:\\dados/sub\\p.xml", "C:\\dados/sub", "p.xml"},
      {"C:\\p.xml", "C:\\", "p.xml"},
      {"\\\\servidor\\share\\p.xml", "\\\\servidor\\share", "p.xml"},
      {"p.xml", ".", "p.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(dirOf(c.path), c.dir);
    EXPECT_EQ(baseOf(c.path), c.base);
    EXPECT_TRUE(isTemporaryOf(baseOf(tmpNameFor(c.path, 42)), baseOf(c.path)));
  }
}

}  // namespace
}  // namespace mirvale::xmlrepo
