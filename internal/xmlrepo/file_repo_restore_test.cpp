// FileRepo::Restore on real files, and with each step of it failing through the file-system
// seam: the file and its backup change places whole, or nothing changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cerrno>
#include <string>

#include "internal/xmlrepo/file_repo.h"
#include "internal/xmlrepo/repo_for_test.h"

namespace mirvale::xmlrepo {
namespace {

using domain::CentralRecord;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::ReadBytes;
using ::testing::StartsWith;
using test::WriteBytes;

const CentralRecord kA{"ARACAJU - SE - CLOUD", "http://cloud.example/aracaju-se", "-10.9;-37.07",
                       "Default", "CLOUD"};
const CentralRecord kB{"BELEM - PA - ONPREMISE", "https://onprem.example/belem-pa", "-1.45;-48.5",
                       "Default", "ONPREMISE"};

class FileRepoRestoreTest : public ::testing::Test, protected test::RepoFiles {
 protected:
  // The base names the scratch files, so the parameter file is p.xml beside p.xml.bak, p.xml.lock
  // and the p.xml.history folder.
  FileRepoRestoreTest() : RepoFiles("p.xml") {}
};

// After two adds the backup holds the one-row file from before the second add, and the file holds
// both rows; each Restore swaps the two, so a second one puts them back.
TEST_F(FileRepoRestoreTest, SwapsFileAndBackupSoASecondRestoreRedoes) {
  auto repo = NewFileRepo(path);
  ASSERT_FALSE(repo->Add(kA));
  ASSERT_FALSE(repo->Add(kB));
  const std::string before = *ReadBytes(bak);
  const std::string after = *ReadBytes(path);

  base::Error err = repo->Restore();
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(ReadBytes(path), before);
  EXPECT_EQ(ReadBytes(bak), after);

  ASSERT_FALSE(repo->Restore());
  EXPECT_EQ(ReadBytes(path), after);
  EXPECT_EQ(ReadBytes(bak), before);
  // The history folder appears because each Restore, with a parameter file present, keeps the
  // version it undoes.
  EXPECT_THAT(dir.names(), ElementsAre("p.xml", "p.xml.bak", "p.xml.history", "p.xml.lock"));
}

// Restore parses and dedups the backup only to count the change; the bytes themselves, CRLF line
// ends and the duplicate row included, are moved as they stand.
TEST_F(FileRepoRestoreTest, BytesMoveUnchangedEvenWhenAWriteWouldTidyThem) {
  // Another program's layout, with a duplicate key: Restore must not rewrite it.
  const std::string raw =
      "<?xml version=\"1.0\"?>\r\n<NewDataSet><Table><Cidade>X - SP - CLOUD</Cidade></Table>"
      "<Table><Cidade>X - SP - CLOUD</Cidade></Table></NewDataSet>\r\n";
  WriteBytes(bak, raw);
  WriteBytes(path, "<NewDataSet></NewDataSet>");
  ASSERT_FALSE(NewFileRepo(path)->Restore());
  EXPECT_EQ(ReadBytes(path), raw);
  EXPECT_EQ(ReadBytes(bak), "<NewDataSet></NewDataSet>");
}

TEST_F(FileRepoRestoreTest, WithoutABackupNothingChanges) {
  auto repo = NewFileRepo(path);
  // Restore looks for the backup before taking the writers' lock, so a missing backup leaves the
  // directory empty, with no lock file either.
  base::Error err = repo->Restore();
  EXPECT_TRUE(err.Is(ErrNoBackup));
  EXPECT_EQ(err.message(), "xmlrepo: no backup: " + bak);
  EXPECT_THAT(dir.names(), IsEmpty());

  // Add still leaves a lock file, and Restore still refuses for lack of a backup.
  ASSERT_FALSE(repo->Add(kA));  // the first write makes no backup
  const std::string file = *ReadBytes(path);
  EXPECT_TRUE(repo->Restore().Is(ErrNoBackup));
  EXPECT_EQ(ReadBytes(path), file);
  EXPECT_THAT(dir.names(), ElementsAre("p.xml", "p.xml.lock"));
}

// An unclosed element, a wrong root and a stray control byte each fail to parse.
TEST_F(FileRepoRestoreTest, ABackupThatDoesNotParseIsRefusedAndNothingChanges) {
  for (const std::string& broken :
       {std::string("<NewDataSet><Table>"), std::string("<Other></Other>"), std::string("\x01")}) {
    SCOPED_TRACE(broken);
    WriteBytes(path, "<NewDataSet></NewDataSet>");
    WriteBytes(bak, broken);
    base::Error err = NewFileRepo(path)->Restore();
    EXPECT_THAT(err.message(), StartsWith("xmlrepo: restore: parse " + bak + ": "));
    EXPECT_EQ(ReadBytes(path), "<NewDataSet></NewDataSet>");
    EXPECT_EQ(ReadBytes(bak), broken);
    // The lock file is there because the lock is taken before the backup is parsed; no history,
    // because the parse fails before any version is kept.
    EXPECT_THAT(dir.names(), ElementsAre("p.xml", "p.xml.bak", "p.xml.lock"));
  }
}

// With no parameter file there is nothing to undo, so no backup-side temporary is written and the
// backup keeps its bytes.
TEST_F(FileRepoRestoreTest, WithoutAParameterFileTheBackupIsCopiedBack) {
  WriteBytes(bak, "<NewDataSet></NewDataSet>");
  ASSERT_FALSE(NewFileRepo(path)->Restore());
  EXPECT_EQ(ReadBytes(path), "<NewDataSet></NewDataSet>");
  EXPECT_EQ(ReadBytes(bak), "<NewDataSet></NewDataSet>");
}

#ifndef _WIN32  // mode bits: on Windows the attributes are kept (fs_env_win32_test.cpp)
TEST_F(FileRepoRestoreTest, BothFilesKeepTheParameterFilesPermissionBits) {
  // Umask 022 would keep group write off new files, but the expected bits have none, so this
  // checks that the bits are copied from the parameter file and not from the backup or the umask.
  mode_t old = ::umask(022);
  WriteBytes(path, "<NewDataSet></NewDataSet>");
  WriteBytes(bak, "<NewDataSet></NewDataSet>\n");
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  ASSERT_EQ(::chmod(bak.c_str(), 0600), 0);
  // The error is held until the umask is put back, so a failed assertion cannot return with the
  // test's umask still in place.
  base::Error err = NewFileRepo(path)->Restore();
  ::umask(old);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(test::PermissionBitsOf(path), 0640u);
  EXPECT_EQ(test::PermissionBitsOf(bak), 0640u);
}
#endif

// Fails the n-th call of one kind of step.
class FailingEnv : public FsEnvWrapper {
 public:
  // Only calls of the named step are counted, and only the nth of them fails; every other call
  // goes through to the real file system.
  FailingEnv(std::string step, int nth) : FsEnvWrapper(DefaultFsEnv()), step_(step), nth_(nth) {}

  std::expected<FileHandle, base::Error> CreateExclusive(const std::string& p,
                                                         mode_t mode) override {
    if (fail("create")) return std::unexpected(base::SysError(ENOSPC));
    return target()->CreateExclusive(p, mode);
  }
  base::Error Write(const FileHandle& f, std::string_view data) override {
    if (fail("write")) return base::SysError(ENOSPC);
    return target()->Write(f, data);
  }
  base::Error Sync(const FileHandle& f) override {
    if (fail("sync")) return base::SysError(EIO);
    return target()->Sync(f);
  }
  base::Error Rename(const std::string& from, const std::string& to) override {
    if (fail("rename")) return base::SysError(EIO);
    return target()->Rename(from, to);
  }

 private:
  // seen_ rises only when the step matches, since && stops at a mismatch; with nth 2, the second
  // matching call fails.
  bool fail(const std::string& step) { return step == step_ && ++seen_ == nth_; }
  std::string step_;
  int nth_;
  int seen_ = 0;
};

// Each case fails one call before the parameter file has been renamed over, and the test expects
// both files unchanged and no temporary file left.
TEST_F(FileRepoRestoreTest, AFailedStepBeforeTheFirstRenameChangesNothingAndLeavesNoTmp) {
  static const struct {
    const char* step;
    int nth;
  } kCases[] = {{"create", 1}, {"create", 2}, {"write", 1}, {"write", 2},
                {"sync", 1},   {"sync", 2},   {"rename", 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.step) + " #" + std::to_string(c.nth));
    WriteBytes(path, "<NewDataSet></NewDataSet>");
    WriteBytes(bak, "<NewDataSet>\n</NewDataSet>");
    FailingEnv env(c.step, c.nth);
    base::Error err = NewFileRepo(path, &env)->Restore();
    EXPECT_THAT(err.message(), StartsWith("xmlrepo: restore: "));
    EXPECT_EQ(ReadBytes(path), "<NewDataSet></NewDataSet>");
    EXPECT_EQ(ReadBytes(bak), "<NewDataSet>\n</NewDataSet>");
    // A failed rename drops the version kept for it; the history's folder may stay, empty.
    std::vector<std::string> names = dir.names();
    // The version kept before the renames is removed when the first rename fails, but its folder
    // may already exist, so only the folder's contents are checked.
    std::erase(names, "p.xml.history");
    EXPECT_THAT(names, ElementsAre("p.xml", "p.xml.bak", "p.xml.lock"));
    EXPECT_THAT(test::ScratchDir::NamesIn(historyDirFor(path)), IsEmpty());
  }
}

// The second rename is the backup's. By then the parameter file holds the backup's bytes, so both
// files match, the state Restore's header describes for a crash between the two renames.
TEST_F(FileRepoRestoreTest, AFailedSecondRenameLeavesTheRestoredFileAndNoTmp) {
  WriteBytes(path, "<NewDataSet></NewDataSet>");
  WriteBytes(bak, "<NewDataSet>\n</NewDataSet>");
  FailingEnv env("rename", 2);
  base::Error err = NewFileRepo(path, &env)->Restore();
  EXPECT_THAT(err.message(), StartsWith("xmlrepo: restore: rename tmp -> " + bak + ": "));
  EXPECT_EQ(ReadBytes(path), "<NewDataSet>\n</NewDataSet>");
  EXPECT_EQ(ReadBytes(bak), "<NewDataSet>\n</NewDataSet>");
  EXPECT_THAT(dir.names(), ElementsAre("p.xml", "p.xml.bak", "p.xml.history", "p.xml.lock"));
}

}  // namespace
}  // namespace mirvale::xmlrepo
