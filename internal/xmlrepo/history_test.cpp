// The history of versions: its names, its counts, what each change keeps, its bounds, and that
// failing to keep a version never costs the parameter file its change.
#include "internal/xmlrepo/history.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "internal/xmlrepo/file_repo.h"
#include "internal/xmlrepo/format.h"
#include "internal/xmlrepo/repo_for_test.h"

namespace mirvale::xmlrepo {
namespace {

using domain::CentralRecord;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::ReadBytes;
using test::WriteBytes;

CentralRecord row(const std::string& city, const std::string& url = "u") {
  return {city + " - SP - CLOUD", "http://x.example/" + url, "-23.5;-46.6", "Default", "CLOUD"};
}

TEST(HistoryNames, RoundTripAndRefusals) {
  HistoryVersion v{.id = 12, .timeMs = 1766013364123, .change = {"check-fix", 5, 5, 2, 2}};
  EXPECT_EQ(versionFileName(v), "12_1766013364123_check-fix_5_5_2_2.xml");
  HistoryVersion unknown{.id = 1, .timeMs = 7, .change = {"remove-all", -1, 0, 0, -1}};
  EXPECT_EQ(versionFileName(unknown), "1_7_remove-all_x_0_0_x.xml");
  for (const HistoryVersion& want : {v, unknown}) {
    auto got = parseVersionFileName(versionFileName(want));
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->id, want.id);
    EXPECT_EQ(got->timeMs, want.timeMs);
    EXPECT_EQ(got->change.operation, want.change.operation);
    EXPECT_EQ(got->change.rowsBefore, want.change.rowsBefore);
    EXPECT_EQ(got->change.rowsAfter, want.change.rowsAfter);
    EXPECT_EQ(got->change.added, want.change.added);
    EXPECT_EQ(got->change.removed, want.change.removed);
  }
  // Anything else in the folder is not a version: a copy being written, a stray file, a name
  // whose id is zero or whose fields do not parse.
  for (const char* name :
       {"1_7_add_1_2_1_0.xml.tmp-42", "notes.txt", "0_7_add_1_2_1_0.xml", "1_7_add_1_2_1.xml",
        "1_7_Add_1_2_1_0.xml", "1_7_add_1_2_1_0_9.xml", "1_-7_add_1_2_1_0.xml", "1_7__1_2_1_0.xml",
        "1_7_add_1_2_+1_0.xml", "1_7_add_1_2_1_0.xm", "x_7_add_1_2_1_0.xml"}) {
    EXPECT_FALSE(parseVersionFileName(name).has_value()) << name;
  }
}

TEST(HistoryDiff, CountsRowsAddedAndRemovedByKeyAndContent) {
  struct Case {
    const char* name;
    std::vector<CentralRecord> before, after;
    std::int64_t added, removed;
  };
  const Case cases[] = {
      {"nothing", {}, {}, 0, 0},
      {"one added", {row("A")}, {row("A"), row("B")}, 1, 0},
      {"all removed", {row("A"), row("B")}, {}, 0, 2},
      {"one changed in place", {row("A"), row("B")}, {row("A"), row("B", "v2")}, 1, 1},
      {"same rows", {row("A"), row("B")}, {row("A"), row("B")}, 0, 0},
      {"interleaved", {row("A"), row("C")}, {row("B"), row("C", "v2"), row("D")}, 3, 2},
  };
  for (const Case& c : cases) {
    const Change got = diffRows(c.before, c.after);
    EXPECT_EQ(got.rowsBefore, static_cast<std::int64_t>(c.before.size())) << c.name;
    EXPECT_EQ(got.rowsAfter, static_cast<std::int64_t>(c.after.size())) << c.name;
    EXPECT_EQ(got.added, c.added) << c.name;
    EXPECT_EQ(got.removed, c.removed) << c.name;
  }
}

class HistoryRepoTest : public ::testing::Test, protected test::RepoFiles {
 protected:
  // (operation, before, after, added, removed) of each version, newest first.
  struct Seen {
    std::string op;
    std::int64_t before, after, added, removed;
    bool operator==(const Seen&) const = default;
  };
  static std::vector<Seen> seen(FileRepo& repo) {
    std::vector<Seen> out;
    auto versions = repo.History();
    EXPECT_TRUE(versions.has_value());
    for (const HistoryVersion& v : versions.value_or(std::vector<HistoryVersion>{})) {
      out.push_back({v.change.operation, v.change.rowsBefore, v.change.rowsAfter, v.change.added,
                     v.change.removed});
    }
    return out;
  }
  std::string versionBytes(FileRepo& repo, std::size_t newestFirst) {
    auto versions = repo.History();
    if (!versions || versions->size() <= newestFirst) return "(none)";
    return ReadBytes((*versions)[newestFirst].file).value_or("(unreadable)");
  }
};

TEST_F(HistoryRepoTest, EveryChangeKeepsTheVersionItReplacedWithWhatItDid) {
  auto repo = NewFileRepo(path);
  ASSERT_FALSE(repo->Add(row("A")));  // the first write replaces no file: nothing to keep
  EXPECT_THAT(seen(*repo), IsEmpty());

  // Each step: the change, then the version it must have kept (the file as it was) on top.
  struct Step {
    const char* name;
    std::function<base::Error()> run;
    Seen want;
  };
  const std::vector<CentralRecord> imported = {row("C"), row("D")};
  const CentralRecord fixed = row("C", "fixed");
  const Step steps[] = {
      {"add", [&] { return repo->Add(row("B")); }, {"add", 1, 2, 1, 0}},
      {"add replacing", [&] { return repo->Add(row("B", "v2")); }, {"add", 2, 2, 1, 1}},
      {"remove", [&] { return repo->Remove("A", "Default"); }, {"remove", 2, 1, 0, 1}},
      {"import", [&] { return repo->AddMany(imported); }, {"import", 1, 3, 2, 0}},
      {"check --fix",
       [&] {
         return repo->Update([&](std::vector<CentralRecord>& rows) {
           for (CentralRecord& r : rows) {
             if (r.City == fixed.City) r = fixed;
           }
           return true;
         });
       },
       {"check-fix", 3, 3, 1, 1}},
      {"remove all", [&] { return repo->RemoveAll(); }, {"remove-all", 3, 0, 0, 3}},
      {"restore", [&] { return repo->Restore(); }, {"restore", 0, 3, 3, 0}},
  };
  std::size_t count = 0;
  for (const Step& step : steps) {
    const std::string before = *ReadBytes(path);
    base::Error err = step.run();
    ASSERT_FALSE(err) << step.name << ": " << err.message();
    ++count;
    const std::vector<Seen> got = seen(*repo);
    ASSERT_EQ(got.size(), count) << step.name;
    EXPECT_EQ(got.front(), step.want)
        << step.name << ": " << got.front().op << " " << got.front().before << " "
        << got.front().after << " +" << got.front().added << " -" << got.front().removed;
    EXPECT_EQ(versionBytes(*repo, 0), before) << step.name;
  }
  // The one-generation backup is as it always was: the file before the last change.
  EXPECT_EQ(ReadBytes(bak), versionBytes(*repo, 0));
}

TEST_F(HistoryRepoTest, AnImportInBatchesIsOneVersionThatUndoesItWhole) {
  auto repo = NewFileRepo(path);
  ASSERT_FALSE(repo->Add(row("A")));
  const std::string beforeImport = *ReadBytes(path);
  const std::vector<CentralRecord> first = {row("B"), row("C")}, second = {row("D")};
  ASSERT_FALSE(repo->AddMany(first, FileRepo::Backup::kTake));
  ASSERT_FALSE(repo->AddMany(second, FileRepo::Backup::kKeep));
  EXPECT_THAT(seen(*repo), ElementsAre(Seen{"import", 1, 4, 3, 0}));
  EXPECT_EQ(versionBytes(*repo, 0), beforeImport);

  // A batch that keeps the backup after some other change starts a version of its own.
  ASSERT_FALSE(repo->Remove("B", "Default"));
  const std::vector<CentralRecord> third = {row("E")};
  ASSERT_FALSE(repo->AddMany(third, FileRepo::Backup::kKeep));
  EXPECT_THAT(seen(*repo), ElementsAre(Seen{"import", 3, 4, 1, 0}, Seen{"remove", 4, 3, 0, 1},
                                       Seen{"import", 1, 4, 3, 0}));
}

TEST_F(HistoryRepoTest, RestoringAVersionIsAChangeThatCanItselfBeUndone) {
  auto repo = NewFileRepo(path);
  ASSERT_FALSE(repo->Add(row("A")));
  const std::string one = *ReadBytes(path);
  ASSERT_FALSE(repo->Add(row("B")));
  ASSERT_FALSE(repo->Add(row("C")));
  const std::string three = *ReadBytes(path);
  // Two changes later, nothing of the one-generation backup reaches back to one row.
  ASSERT_FALSE(repo->RemoveAll());
  auto versions = repo->History();
  ASSERT_TRUE(versions.has_value());
  ASSERT_EQ(versions->size(), 3u);
  const std::uint64_t oneRowId = versions->back().id;

  base::Error err = repo->RestoreVersion(oneRowId);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(ReadBytes(path), one);
  EXPECT_EQ(seen(*repo).front(), (Seen{"restore", 0, 1, 1, 0}));
  // The emptied file went to the history and to the backup: plain restore undoes the restore.
  ASSERT_FALSE(repo->Restore());
  EXPECT_EQ(ReadBytes(path), writeTables({}).value());
  // And the three rows are one version away.
  ASSERT_FALSE(repo->RestoreVersion(repo->History()->at(2).id));
  EXPECT_EQ(ReadBytes(path), three);

  err = repo->RestoreVersion(999);
  EXPECT_TRUE(err.Is(ErrNoSuchVersion)) << err.message();
  EXPECT_EQ(ReadBytes(path), three);
}

TEST_F(HistoryRepoTest, AVersionThatDoesNotParseIsNotRestored) {
  WriteBytes(path, "<NewDataSet><Table>");
  auto repo = NewFileRepo(path);
  ASSERT_FALSE(repo->RemoveAll());  // replaces even a broken file, keeping it
  EXPECT_EQ(seen(*repo).front(), (Seen{"remove-all", -1, 0, 0, -1}));
  const std::string emptied = *ReadBytes(path);
  base::Error err = repo->RestoreVersion(repo->History()->front().id);
  EXPECT_TRUE(err) << "a broken version was restored";
  EXPECT_EQ(ReadBytes(path), emptied);
}

TEST_F(HistoryRepoTest, BoundedByCountAndBySizeOldestFirstNewestAlwaysKept) {
  struct Case {
    const char* name;
    HistoryLimits limits;
    std::size_t want;
  };
  // The file after k adds, as the repository writes it.
  const auto sizeAfter = [](int k) {
    std::vector<domain::CentralRecord> rows;
    for (int i = 0; i < k; ++i) rows.push_back(row("C" + std::to_string(i)));
    return static_cast<std::uint64_t>(writeTables(rows).value().size());
  };
  const Case cases[] = {
      {"by count", {.maxVersions = 3, .maxBytes = 1 << 20}, 3},
      // Room for the two newest versions (five rows and four), one byte short of a third.
      {"by size",
       {.maxVersions = 50, .maxBytes = sizeAfter(5) + sizeAfter(4) + sizeAfter(3) - 1},
       2},
      {"newest alone over the size", {.maxVersions = 50, .maxBytes = 1}, 1},
      {"no history", {.maxVersions = 0, .maxBytes = 1 << 20}, 0},
  };
  for (const Case& c : cases) {
    test::RepoFiles files;
    auto repo = NewFileRepo(files.path, DefaultFsEnv(), {.history = c.limits});
    for (int i = 0; i < 6; ++i) ASSERT_FALSE(repo->Add(row("C" + std::to_string(i))));
    auto versions = repo->History();
    ASSERT_TRUE(versions.has_value());
    ASSERT_EQ(versions->size(), c.want) << c.name;
    // The newest ones, in order: the file before the sixth add had five rows.
    for (std::size_t i = 0; i < versions->size(); ++i) {
      EXPECT_EQ((*versions)[i].change.rowsBefore, static_cast<std::int64_t>(5 - i)) << c.name;
    }
  }
}

// Fails the history's own calls (the folder's creation, or the version's link), nothing else.
class BrokenHistoryEnv : public FsEnvWrapper {
 public:
  enum class Breaks { kMakeDir, kLink, kSyncDir };
  explicit BrokenHistoryEnv(Breaks breaks) : FsEnvWrapper(DefaultFsEnv()), breaks_(breaks) {}
  base::Error MakeDir(const std::string& dir, mode_t mode) override {
    if (breaks_ == Breaks::kMakeDir) return base::PathError("mkdir", dir, EACCES);
    return target()->MakeDir(dir, mode);
  }
  base::Error Link(const std::string& from, const std::string& to) override {
    if (breaks_ == Breaks::kLink && to.find(".history/") != std::string::npos) {
      return base::PathError("link", to, ENOSPC);
    }
    return target()->Link(from, to);
  }
  base::Error SyncDir(const std::string& dir) override {
    if (breaks_ == Breaks::kSyncDir && dir.ends_with(".history")) {
      return base::PathError("fsync", dir, EIO);
    }
    return target()->SyncDir(dir);
  }

 private:
  Breaks breaks_;
};

TEST_F(HistoryRepoTest, AVersionThatCannotBeKeptNeverCostsTheChange) {
  for (auto breaks : {BrokenHistoryEnv::Breaks::kMakeDir, BrokenHistoryEnv::Breaks::kLink,
                      BrokenHistoryEnv::Breaks::kSyncDir}) {
    test::RepoFiles files;
    BrokenHistoryEnv env(breaks);
    std::vector<std::string> heard;
    auto repo =
        NewFileRepo(files.path, &env,
                    {.historyFailed = [&](const base::Error& e) { heard.push_back(e.message()); }});
    ASSERT_FALSE(repo->Add(row("A")));
    const std::string before = *ReadBytes(files.path);
    base::Error err = repo->Add(row("B"));
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(repo->List()->size(), 2u);
    EXPECT_EQ(ReadBytes(files.bak), before);
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_THAT(heard[0], ::testing::StartsWith("xmlrepo: history: "));
    // Nothing half-kept stays listed.
    EXPECT_THAT(*repo->History(), IsEmpty());
  }
}

// Fails the rename of the new file over the parameter file.
class FailingRenameEnv : public FsEnvWrapper {
 public:
  FailingRenameEnv() : FsEnvWrapper(DefaultFsEnv()) {}
  bool fail = false;
  base::Error Rename(const std::string& from, const std::string& to) override {
    if (fail && !to.ends_with(".bak")) return base::PathError("rename", from, EIO);
    return target()->Rename(from, to);
  }
};

TEST_F(HistoryRepoTest, AWriteThatFailsOrStoppedBeforeItsRenameLeavesNoVersion) {
  FailingRenameEnv env;
  auto repo = NewFileRepo(path, &env);
  ASSERT_FALSE(repo->Add(row("A")));
  env.fail = true;
  EXPECT_TRUE(repo->Add(row("B")));
  EXPECT_THAT(*repo->History(), IsEmpty());
  EXPECT_FALSE(std::filesystem::exists(historyDirFor(path)) &&
               !std::filesystem::is_empty(historyDirFor(path)));

  // A writer killed between keeping the version and its rename left the file itself there.
  env.fail = false;
  const std::string stale = historyDirFor(path) + "/1_5_add_1_2_1_0.xml";
  std::filesystem::create_hard_link(path, stale);
  EXPECT_THAT(*repo->History(), IsEmpty()) << "a change that never happened is listed";
  ASSERT_FALSE(repo->Add(row("C")));
  auto versions = repo->History();
  ASSERT_EQ(versions->size(), 1u);
  EXPECT_EQ(versions->front().change.added, 1);
  EXPECT_FALSE(std::filesystem::exists(stale));
}

// Hard links unsupported, as on some network and removable file systems.
class NoLinksEnv : public FsEnvWrapper {
 public:
  NoLinksEnv() : FsEnvWrapper(DefaultFsEnv()) {}
  base::Error Link(const std::string& from, const std::string& to) override {
    return base::PathError("link", from + " " + to, EPERM);
  }
};

TEST_F(HistoryRepoTest, WithoutHardLinksVersionsAreCopies) {
  NoLinksEnv env;
  auto repo = NewFileRepo(path, &env);
  std::vector<std::string> files;
  for (int i = 0; i < 3; ++i) {
    if (auto bytes = ReadBytes(path)) files.insert(files.begin(), *bytes);
    ASSERT_FALSE(repo->Add(row("C" + std::to_string(i))));
  }
  auto versions = repo->History();
  ASSERT_EQ(versions->size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(ReadBytes((*versions)[i].file), files[i]);
}

}  // namespace
}  // namespace mirvale::xmlrepo
