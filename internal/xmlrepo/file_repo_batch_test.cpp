// FileRepo::AddMany and RemoveMany on real files: the same file as one Add or Remove per record,
// written once.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "internal/domain/label.h"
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
using test::RepoFiles;
using test::WriteBytes;

CentralRecord Rec(const std::string& label, const std::string& env, const std::string& url) {
  return CentralRecord{label, url, "-1;-2", env, "CLOUD"};
}

// Counts the writes (temporary files created) of the repository.
class CountingEnv : public FsEnvWrapper {
 public:
  CountingEnv() : FsEnvWrapper(DefaultFsEnv()) {}
  int writes = 0;
  std::expected<FileHandle, base::Error> CreateExclusive(const std::string& path,
                                                         mode_t mode) override {
    ++writes;
    return target()->CreateExclusive(path, mode);
  }
};

// Each case starts from the same file in two directories: one repository adds the records one
// by one, the other with one AddMany. The files must end byte for byte alike, and AddMany must
// have written once, keeping the starting file as the backup.
TEST(FileRepoAddManyTest, GivesTheFileOfOneAddPerRecordInOneWrite) {
  const std::string start = RawFile({RawTable("ITAJAI - SC - CLOUD", "Default", "i1"),
                                     RawTable(" - SC - CLOUD", "Default", "keyless"),
                                     RawTable("itajaí - SC - ONPREMISE", "DEFAULT", "i2"),
                                     RawTable("BLUMENAU - SC - CLOUD", "Demo", "b")});
  static const struct {
    const char* name;
    std::vector<CentralRecord> records;
  } kCases[] = {
      {"new rows",
       {Rec("ARACAJU - SE - CLOUD", "Default", "a"),
        Rec("XIQUE-XIQUE - BA - CLOUD", "Default", "x")}},
      {"replaces the duplicated key", {Rec("ITAJAI - SC - CLOUD", "Default", "new")}},
      {"same key twice, the later wins",
       {Rec("JOINVILLE - SC - CLOUD", "Default", "j1"),
        Rec("JOINVILLE - SC - ONPREMISE", "default ", "j2")}},
      {"another environment is another key", {Rec("BLUMENAU - SC - CLOUD", "Default", "b2")}},
      {"keyless record",
       {Rec(" - XX - CLOUD", "Default", "k"), Rec("ARACAJU - SE - CLOUD", "Default", "a")}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RepoFiles one("p.xml"), many("p.xml");
    WriteBytes(one.path, start);
    WriteBytes(many.path, start);
    auto byOne = NewFileRepo(one.path);
    for (const CentralRecord& r : c.records) ASSERT_FALSE(byOne->Add(r));

    CountingEnv env;
    auto byMany = NewFileRepo(many.path, &env);
    base::Error err = byMany->AddMany(c.records);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(env.writes, 1);
    EXPECT_EQ(ReadBytes(many.path), ReadBytes(one.path));
    EXPECT_EQ(ReadBytes(many.bak), start);
  }
}

TEST(FileRepoAddManyTest, NothingToAddWritesNothing) {
  RepoFiles files("p.xml");
  ASSERT_FALSE(NewFileRepo(files.path)->AddMany({}));
  EXPECT_THAT(files.dir.names(), IsEmpty());
}

TEST(FileRepoAddManyTest, OneEmptyCityRefusesTheWholeBatch) {
  RepoFiles files("p.xml");
  const std::string start = RawFile({RawTable("ITAJAI - SC - CLOUD", "Default", "i")});
  WriteBytes(files.path, start);
  const std::vector<CentralRecord> records{Rec("ARACAJU - SE - CLOUD", "Default", "a"),
                                           Rec("", "Default", "empty")};
  EXPECT_EQ(NewFileRepo(files.path)->AddMany(records).message(), "xmlrepo: city name is empty");
  EXPECT_EQ(ReadBytes(files.path), start);
  EXPECT_THAT(files.dir.names(), ElementsAre("p.xml", "p.xml.lock"));
}

TEST(FileRepoAddManyTest, AFileThatDoesNotParseIsLeftAlone) {
  RepoFiles files("p.xml");
  WriteBytes(files.path, "<NewDataSet><Table>");
  base::Error err =
      NewFileRepo(files.path)
          ->AddMany(std::vector<CentralRecord>{Rec("ARACAJU - SE - CLOUD", "Default", "a")});
  EXPECT_THAT(err.message(), ::testing::StartsWith("xmlrepo: parse " + files.path + ": "));
  EXPECT_EQ(ReadBytes(files.path), "<NewDataSet><Table>");
}

// Tells when the repository it wraps first tries the writers' lock, and lets that try go on only
// once released: the moment another writer's change is due.
class LockWatchEnv : public FsEnvWrapper {
 public:
  LockWatchEnv() : FsEnvWrapper(DefaultFsEnv()) {}
  std::promise<void> tried;
  base::Error TryLock(const FileHandle& file) override {
    base::Error err = target()->TryLock(file);
    if (err && !told_.exchange(true)) tried.set_value();
    return err;
  }

 private:
  std::atomic<bool> told_{false};
};

// Update decides and writes on one version under the writers' lock: a remove-all by another
// writer that comes while a change is being decided waits for it and then empties the file,
// instead of the change writing back rows that were removed (a lost update).
TEST(FileRepoUpdateTest, AChangeIsDecidedAndWrittenUnderOneLock) {
  RepoFiles f;
  WriteBytes(f.path, RawFile({RawTable("ITAJAI - SC - CLOUD", "Default", "i"),
                              RawTable("BLUMENAU - SC - CLOUD", "Default", "b")}));
  auto repo = NewFileRepo(f.path);
  LockWatchEnv watch;
  auto other = NewFileRepo(f.path, &watch, {.lockWait = std::chrono::seconds(60)});
  std::future<base::Error> removed;
  std::vector<std::string> seen;
  base::Error err = repo->Update([&](std::vector<CentralRecord>& rows) {
    removed = std::async(std::launch::async, [&] { return other->RemoveAll(); });
    // The other writer has found the lock taken: its remove-all comes after this change.
    watch.tried.get_future().wait();
    for (CentralRecord& row : rows) {
      seen.push_back(row.City);
      row.Map = "9;9";
    }
    return true;
  });
  ASSERT_FALSE(err) << err.message();
  ASSERT_FALSE(removed.get());
  EXPECT_THAT(seen, ElementsAre("BLUMENAU - SC - CLOUD", "ITAJAI - SC - CLOUD"));
  auto rows = repo->List();
  ASSERT_TRUE(rows.has_value());
  EXPECT_THAT(*rows, IsEmpty()) << "the removed rows came back";
  // The backup holds the changed version, which the remove-all replaced.
  EXPECT_NE(ReadBytes(f.bak).value_or("").find("9;9"), std::string::npos);
}

TEST(FileRepoUpdateTest, NoChangeWritesNothingAndAnEmptyCityIsRefused) {
  RepoFiles f;
  const std::string start = RawFile({RawTable("ITAJAI - SC - CLOUD", "Default", "i")});
  WriteBytes(f.path, start);
  auto repo = NewFileRepo(f.path);
  ASSERT_FALSE(repo->Update([](std::vector<CentralRecord>&) { return false; }));
  EXPECT_EQ(ReadBytes(f.path), start);
  EXPECT_FALSE(ReadBytes(f.bak).has_value());
  base::Error err = repo->Update([](std::vector<CentralRecord>& rows) {
    rows[0].City = "";
    return true;
  });
  EXPECT_EQ(err.message(), "xmlrepo: city name is empty");
  EXPECT_EQ(ReadBytes(f.path), start);
}

// A parameter file (or backup) over the limit is refused before it is read, by every operation
// that reads it; at the limit it is read.
TEST(FileRepoLimitTest, AFileOverTheLimitIsRefusedBeforeItIsRead) {
  RepoFiles f;
  const std::string bytes = RawFile({RawTable("ITAJAI - SC - CLOUD", "Default", "i")});
  WriteBytes(f.path, bytes);
  WriteBytes(f.bak, bytes);
  auto atLimit = NewFileRepo(f.path, DefaultFsEnv(), {.maxFileBytes = bytes.size()});
  ASSERT_TRUE(atLimit->List().has_value());

  auto repo = NewFileRepo(f.path, DefaultFsEnv(), {.maxFileBytes = bytes.size() - 1});
  const std::string want = "xmlrepo: read " + f.path + ": file too large: more than " +
                           std::to_string(bytes.size() - 1) + " bytes";
  auto listed = repo->List();
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().message(), want);
  EXPECT_TRUE(base::Is(listed.error(), base::ErrFileTooLarge));
  EXPECT_EQ(repo->Add(Rec("ARACAJU - SE - CLOUD", "Default", "a")).message(), want);
  EXPECT_EQ(repo->Remove("ITAJAI", "Default").message(), want);
  EXPECT_EQ(repo->Update([](std::vector<CentralRecord>&) { return true; }).message(), want);
  EXPECT_EQ(repo->Restore().message(), "xmlrepo: restore: read " + f.bak +
                                           ": file too large: more than " +
                                           std::to_string(bytes.size() - 1) + " bytes");
  EXPECT_EQ(ReadBytes(f.path), bytes);
}

// As for AddMany: one Remove per record (by its city part and environment) and one RemoveMany
// give the same bytes, RemoveMany in at most one write.
TEST(FileRepoRemoveManyTest, GivesTheFileOfOneRemovePerRecordInOneWriteOrNone) {
  const std::string start = RawFile({RawTable("ITAJAI - SC - CLOUD", "Default", "i1"),
                                     RawTable("itajaí - SC - ONPREMISE", "DEFAULT", "i2"),
                                     RawTable("BLUMENAU - SC - CLOUD", "Demo", "b"),
                                     RawTable("ARACAJU - SE - CLOUD", "Default", "a")});
  static const struct {
    const char* name;
    std::vector<CentralRecord> records;
    int writes;
  } kCases[] = {
      {"two rows",
       {Rec("ARACAJU - SE - CLOUD", "Default", ""),
        Rec("BLUMENAU - SC - CLOUD - DEMO", "Demo", "")},
       1},
      {"a key held twice goes whole", {Rec("ITAJAI - SC - CLOUD", "Default", "")}, 1},
      {"the same row twice",
       {Rec("ARACAJU - SE - CLOUD", "Default", ""), Rec("ARACAJU - SE - CLOUD", "Default", "")},
       1},
      {"another environment is another key", {Rec("BLUMENAU - SC - CLOUD", "Default", "")}, 0},
      {"nothing", {}, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    RepoFiles one("p.xml"), many("p.xml");
    WriteBytes(one.path, start);
    WriteBytes(many.path, start);
    auto byOne = NewFileRepo(one.path);
    for (const CentralRecord& r : c.records) {
      ASSERT_FALSE(byOne->Remove(domain::parseCanonicalCity(r.City), r.EnvType));
    }

    CountingEnv env;
    base::Error err = NewFileRepo(many.path, &env)->RemoveMany(c.records);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(env.writes, c.writes);
    EXPECT_EQ(ReadBytes(many.path), ReadBytes(one.path));
    EXPECT_EQ(ReadBytes(many.bak),
              c.writes == 0 ? std::nullopt : std::optional<std::string>(start));
  }
}

}  // namespace
}  // namespace mirvale::xmlrepo
