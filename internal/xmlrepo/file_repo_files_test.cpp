// The files beside the parameter file as a hostile local user may leave them, and the writes
// that must leave the backup alone: the lock file's bits, a symbolic link or a FIFO in place of
// a store file, a second RemoveAll, and the batches of one import.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "internal/xmlrepo/file_repo.h"
#include "internal/xmlrepo/repo_for_test.h"

namespace mirvale::xmlrepo {
namespace {

using domain::CentralRecord;
using ::testing::ElementsAre;
using test::PermissionBitsOf;
using test::RawFile;
using test::RawTable;
using test::ReadBytes;
using test::WriteBytes;

const CentralRecord kRecife{"RECIFE - PE - CLOUD", "u", "1;2", "Default", "CLOUD"};
const CentralRecord kNatal{"NATAL - RN - CLOUD", "u", "1;2", "Default", "CLOUD"};
const CentralRecord kBelem{"BELEM - PA - CLOUD", "u", "1;2", "Default", "CLOUD"};

class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

// Read and write on the lock file for exactly the classes that may write the parameter file,
// whatever the umask, and an older lock file's bits brought into line.
TEST(FileRepoFilesTest, TheLockFileIsWritableByExactlyTheFilesWriters) {
  static const struct {
    mode_t file;     // the parameter file's bits; 0: no file yet
    mode_t oldLock;  // an existing lock file's bits; 0: none
    mode_t lock;
  } kCases[] = {
      {0, 0, 0600},    {0644, 0, 0600},    {0664, 0, 0660},    {0666, 0, 0666},    {0602, 0, 0606},
      {0444, 0, 0600}, {0644, 0644, 0600}, {0644, 0666, 0600}, {0664, 0600, 0660},
  };
  ScopedUmask mask(077);
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << std::oct << "file " << c.file << " old lock " << c.oldLock);
    test::RepoFiles files;
    if (c.file != 0) {
      WriteBytes(files.path, RawFile({}));
      ASSERT_EQ(::chmod(files.path.c_str(), c.file), 0);
    }
    if (c.oldLock != 0) {
      WriteBytes(files.lock, "");
      ASSERT_EQ(::chmod(files.lock.c_str(), c.oldLock), 0);
    }
    // Root writes a read-only file all the same; the lock's bits are what is checked here.
    (void)NewFileRepo(files.path)->Add(kRecife);
    EXPECT_EQ(PermissionBitsOf(files.lock), c.lock);
  }
}

// A symbolic link, a FIFO or a directory where a store file belongs: a clear error at once,
// never a hang, and nothing created where a link points.
TEST(FileRepoFilesTest, StoreFilesThatAreNotRegularFilesAreRefused) {
  enum Where { kFile, kBackup, kLock };
  static const struct {
    const char* name;
    Where where;
    bool fifo;  // else a dangling symbolic link
  } kCases[] = {
      {"FIFO as the parameter file", kFile, true},
      {"FIFO as the backup", kBackup, true},
      {"FIFO as the lock file", kLock, true},
      {"dangling symbolic link as the lock file", kLock, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    test::RepoFiles files;
    const std::string planted = c.where == kFile     ? files.path
                                : c.where == kBackup ? files.bak
                                                     : files.lock;
    const std::string target = files.dir.file("target");
    if (c.where != kFile) WriteBytes(files.path, RawFile({RawTable("RECIFE", "Default")}));
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
    } else {
      ASSERT_EQ(::symlink(target.c_str(), planted.c_str()), 0);
    }
    auto repo = NewFileRepo(files.path);

    std::vector<base::Error> errors;
    if (c.where == kFile) {
      auto listed = repo->List();
      errors.push_back(listed ? base::Error() : listed.error());
      errors.push_back(repo->RemoveAll());
    }
    if (c.where == kBackup) errors.push_back(repo->Restore());
    if (c.where != kBackup) errors.push_back(repo->Add(kNatal));
    for (const base::Error& err : errors) {
      EXPECT_TRUE(err.Is(ErrNotRegularFile) || err.Is(ErrSymlinkRefused)) << err.message();
      EXPECT_THAT(err.message(), testing::HasSubstr(planted)) << err.message();
    }
    EXPECT_FALSE(ReadBytes(target).has_value()) << "the link's target was created";
    struct stat st {};
    ASSERT_EQ(::lstat(planted.c_str(), &st), 0);
    EXPECT_EQ(S_ISFIFO(st.st_mode), c.fifo) << "the planted file was replaced";
  }
}

TEST(FileRepoFilesTest, RemoveAllOfAnEmptiedFileKeepsFileAndBackup) {
  static const struct {
    const char* name;
    std::string before;  // the file's bytes before the second RemoveAll
    bool written;        // whether that RemoveAll writes
  } kCases[] = {
      {"the empty dataset RemoveAll wrote", "", false},
      {"the same rows in other bytes of the same length",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NewDataSet> </NewDataSet>", true},
      {"an unparsable file", "<NewDataSet>", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    test::RepoFiles files;
    auto repo = NewFileRepo(files.path);
    ASSERT_FALSE(repo->Add(kRecife));
    ASSERT_FALSE(repo->RemoveAll());
    const std::string emptied = ReadBytes(files.path).value();
    const std::string withRecife = ReadBytes(files.bak).value();
    if (!c.before.empty()) WriteBytes(files.path, c.before);
    const std::string before = ReadBytes(files.path).value();

    ASSERT_FALSE(repo->RemoveAll());
    EXPECT_EQ(ReadBytes(files.path), emptied);
    EXPECT_EQ(ReadBytes(files.bak), c.written ? before : withRecife);
  }
}

// An import writes a batch at a time; one Restore undoes all of them.
TEST(FileRepoFilesTest, BatchesThatKeepTheBackupAreUndoneByOneRestore) {
  test::RepoFiles files;
  auto repo = NewFileRepo(files.path);
  ASSERT_FALSE(repo->Add(kRecife));
  const std::string beforeImport = ReadBytes(files.path).value();
  ASSERT_FALSE(repo->AddMany(std::vector{kNatal}, FileRepo::Backup::kTake));
  ASSERT_FALSE(repo->AddMany(std::vector{kBelem}, FileRepo::Backup::kKeep));
  EXPECT_EQ(repo->List().value().size(), 3u);
  EXPECT_EQ(ReadBytes(files.bak), beforeImport);
  ASSERT_FALSE(repo->Restore());
  EXPECT_EQ(ReadBytes(files.path), beforeImport);
}

}  // namespace
}  // namespace mirvale::xmlrepo
