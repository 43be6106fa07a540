// FileRepo on real files in a scratch directory: the four operations, backups, tidying, and the
// files that cannot be read or parsed.
#include "internal/xmlrepo/file_repo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "internal/xmlrepo/repo_for_test.h"

namespace mirvale::xmlrepo {
namespace {

using domain::CentralRecord;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::RawFile;
using test::RawTable;
using test::ReadBytes;
using ::testing::StartsWith;
using test::WriteBytes;

const std::string kEmptyDataset =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NewDataSet></NewDataSet>";

const CentralRecord kPortoVelhoDemo{"PORTO VELHO - RO - ONPREMISE - DEMO",
                                    "https://onprem.example/porto-velho-ro-demo", "-8.76;-63.9",
                                    "Demo", "ONPREMISE"};
const CentralRecord kAltaFloresta{"ALTA FLORESTA D'OESTE - RO - CLOUD",
                                  "http://cloud.example/alta-floresta-d'oeste-ro", "-11.93;-61.99",
                                  "Default", "CLOUD"};
const CentralRecord kItajaiOnPrem{"ITAJAI - SC - ONPREMISE", "https://onprem.example/itajai-sc",
                                  "-26.9;-48.66", "Default", "ONPREMISE"};
const CentralRecord kItajaiCloud{"ITAJAI - SC - CLOUD", "http://cloud.example/itajai-sc",
                                 "-26.9;-48.66", "Default", "CLOUD"};
const CentralRecord kItajaiDemo{"ITAJAI - SC - CLOUD - DEMO", "http://cloud.example/itajai-sc-demo",
                                "-26.9;-48.66", "Demo", "CLOUD"};

// The bytes the writer produces for exactly these rows, in this order.
std::string FileOf(const std::vector<domain::CentralRecord>& rows) {
  auto bytes = writeTables(rows);
  EXPECT_TRUE(bytes.has_value());
  return bytes.value_or("");
}

std::vector<std::string> Cities(const std::vector<CentralRecord>& records) {
  std::vector<std::string> out;
  for (const CentralRecord& r : records) out.push_back(r.City);
  return out;
}

class FileRepoTest : public ::testing::Test, protected test::RepoFiles {
 protected:
  std::shared_ptr<FileRepo> repo_ = NewFileRepo(path);
};

TEST_F(FileRepoTest, PathIsAsGivenAndConstructionTouchesNothing) {
  EXPECT_EQ(repo_->Path(), path);
  EXPECT_EQ(NewFileRepo("Quorvane.xml")->Path(), "Quorvane.xml");
  EXPECT_THAT(dir.names(), IsEmpty());
}

TEST_F(FileRepoTest, WithoutAFileListIsEmptyRemoveCreatesNothingAddCreatesNoBackup) {
  auto listed = repo_->List();
  ASSERT_TRUE(listed.has_value()) << listed.error().message();
  EXPECT_THAT(*listed, IsEmpty());

  EXPECT_FALSE(repo_->Remove("ITAJAI", "Default"));
  EXPECT_THAT(dir.names(), IsEmpty());

  base::Error err = repo_->Add(kPortoVelhoDemo);
  ASSERT_FALSE(err) << err.message();
  EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml", "Quorvane.xml.lock"));
  EXPECT_EQ(ReadBytes(path), FileOf({kPortoVelhoDemo}));
}

TEST_F(FileRepoTest, WithoutAFileRemoveAllWritesTheEmptyDatasetWithoutBackup) {
  ASSERT_FALSE(repo_->RemoveAll());
  EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml", "Quorvane.xml.lock"));
  EXPECT_EQ(ReadBytes(path), kEmptyDataset);
  EXPECT_EQ(kEmptyDataset.size(), 64u);
}

TEST_F(FileRepoTest, EachWriteKeepsThePreviousVersionAsBackup) {
  ASSERT_FALSE(repo_->Add(kPortoVelhoDemo));
  const std::string v1 = *ReadBytes(path);
  EXPECT_EQ(ReadBytes(bak), std::nullopt);

  ASSERT_FALSE(repo_->Add(kAltaFloresta));
  const std::string v2 = *ReadBytes(path);
  // Key order: ALTA FLORESTA D'OESTE sorts before PORTO VELHO, whatever the order of the adds.
  EXPECT_EQ(v2, FileOf({kAltaFloresta, kPortoVelhoDemo}));
  EXPECT_EQ(ReadBytes(bak), v1);

  ASSERT_FALSE(repo_->RemoveAll());
  EXPECT_EQ(ReadBytes(path), kEmptyDataset);
  EXPECT_EQ(ReadBytes(bak), v2);
  EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml", "Quorvane.xml.bak", "Quorvane.xml.history",
                                       "Quorvane.xml.lock"));
}

// A file created for the first time gets the bits any created file gets: 0666 less the umask.
TEST_F(FileRepoTest, FirstWriteCreatesTheFileWithTheUmasksBits) {
  static const struct {
    mode_t umask;
    unsigned bits;
  } kCases[] = {{022, 0644}, {077, 0600}, {002, 0664}, {0, 0666}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "umask " << std::oct << c.umask);
    std::remove(path.c_str());
    const mode_t old = ::umask(c.umask);
    base::Error err = repo_->Add(kPortoVelhoDemo);
    ::umask(old);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(test::PermissionBitsOf(path), c.bits);
  }
}

// A central system may read the file as another user: a write keeps the bits the operator gave
// the file, whatever the umask, and the backup carries the bits of the version it holds, not
// those of the backup it replaces.
TEST_F(FileRepoTest, WritesKeepTheFilesBitsAndTheBackupTakesTheBitsOfItsVersion) {
  const mode_t old = ::umask(077);
  ASSERT_FALSE(repo_->Add(kPortoVelhoDemo));
  ASSERT_FALSE(repo_->Add(kAltaFloresta));
  ASSERT_EQ(::chmod(bak.c_str(), 0666), 0);
  static const unsigned kBits[] = {0644, 0604, 0640, 0400};
  for (unsigned bits : kBits) {
    SCOPED_TRACE(::testing::Message() << "file bits " << std::oct << bits);
    ASSERT_EQ(::chmod(path.c_str(), bits), 0);
    const std::string before = *ReadBytes(path);
    base::Error err = repo_->Add(bits == 0640 ? kItajaiCloud : kItajaiOnPrem);
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(test::PermissionBitsOf(path), bits);
    EXPECT_EQ(test::PermissionBitsOf(bak), bits);
    EXPECT_EQ(ReadBytes(bak), before);
  }
  ::umask(old);
}

// A writer stopped between putting the backup in place and renaming the new file leaves the
// backup as a second name of the parameter file. The next write must neither write into that
// file nor leave a name behind, and must give the backup the version it replaces.
TEST_F(FileRepoTest, ABackupThatIsTheFileItselfIsReplacedByTheNextWrite) {
  ASSERT_FALSE(repo_->Add(kPortoVelhoDemo));
  ASSERT_FALSE(repo_->Add(kAltaFloresta));
  const std::string current = *ReadBytes(path);
  std::remove(bak.c_str());
  ASSERT_EQ(::link(path.c_str(), bak.c_str()), 0);

  ASSERT_FALSE(repo_->Add(kItajaiCloud));
  EXPECT_EQ(ReadBytes(bak), current);
  EXPECT_EQ(ReadBytes(path), FileOf({kAltaFloresta, kItajaiCloud, kPortoVelhoDemo}));
  EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml", "Quorvane.xml.bak", "Quorvane.xml.history",
                                       "Quorvane.xml.lock"));
}

// A parameter file reached through a symbolic link is backed up as the file it points to, a
// regular file, as a copy would be; the write replaces the link by the new file.
TEST_F(FileRepoTest, ASymbolicLinkIsBackedUpAsTheFileItPointsTo) {
  const std::string target = dir.file("shared.xml");
  WriteBytes(target, FileOf({kItajaiCloud}));
  ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
  ASSERT_FALSE(repo_->Add(kAltaFloresta));
  struct stat st {};
  ASSERT_EQ(::lstat(bak.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadBytes(bak), FileOf({kItajaiCloud}));
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(ReadBytes(path), FileOf({kAltaFloresta, kItajaiCloud}));
}

// A writer killed in the middle of a write leaves its temporary files behind. Every write
// removes those of this parameter file and of its backup, and no other file.
TEST_F(FileRepoTest, EveryWriteRemovesTheTemporaryFilesThatKilledWritersLeft) {
  static const char* const kStale[] = {"Quorvane.xml.tmp-7", "Quorvane.xml.tmp-4294967295",
                                       "Quorvane.xml.bak.tmp-12"};
  static const char* const kOthers[] = {"Other.xml.tmp-7",       "xQuorvane.xml.tmp-7",
                                        "Quorvane.xml.tmp-",     "Quorvane.xml.tmp-7x",
                                        "Quorvane.xml.tmp-+7",   "Quorvane.xml.tmp-7.keep",
                                        "Quorvane.xml.bak.tmp-", "Quorvane.xml.bak2.tmp-1"};
  static const struct {
    const char* name;
    std::function<base::Error(FileRepo&)> write;
  } kWrites[] = {
      {"Add", [](FileRepo& r) { return r.Add(kItajaiCloud); }},
      {"Remove", [](FileRepo& r) { return r.Remove("PORTO VELHO", "Demo"); }},
      {"RemoveAll", [](FileRepo& r) { return r.RemoveAll(); }},
  };
  for (const auto& w : kWrites) {
    SCOPED_TRACE(w.name);
    ASSERT_FALSE(repo_->Add(kPortoVelhoDemo));
    for (const char* name : kStale) WriteBytes(dir.file(name), "left by a killed writer");
    for (const char* name : kOthers) WriteBytes(dir.file(name), "not ours");
    base::Error err = w.write(*repo_);
    ASSERT_FALSE(err) << err.message();
    for (const char* name : kStale) EXPECT_EQ(ReadBytes(dir.file(name)), std::nullopt) << name;
    for (const char* name : kOthers) EXPECT_EQ(ReadBytes(dir.file(name)), "not ours") << name;
  }
}

TEST_F(FileRepoTest, ListGivesOneRecordPerKeySortedByCityAndWritesNothing) {
  const std::string raw = RawFile({
      RawTable("X - SP - CLOUD", "Default"), RawTable("X (Y) - SP - CLOUD", "Default"),
      RawTable("PORTO VELHO - RO - ONPREMISE - DEMO", "Demo", "old"),
      RawTable(" - SC - CLOUD", "Default"),                          // no record key: never listed
      RawTable("PORTO VELHO - RO - CLOUD - DEMO", " demo ", "new"),  // same key, later: wins
  });
  WriteBytes(path, raw);
  auto listed = repo_->List();
  ASSERT_TRUE(listed.has_value()) << listed.error().message();
  // "X (Y)" lists before "X -" although its key sorts after.
  EXPECT_THAT(Cities(*listed), ElementsAre("PORTO VELHO - RO - CLOUD - DEMO", "X (Y) - SP - CLOUD",
                                           "X - SP - CLOUD"));
  EXPECT_EQ((*listed)[0].URL, "new");
  EXPECT_EQ(ReadBytes(path), raw);
  EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml"));
}

TEST_F(FileRepoTest, ListAcceptsBlankAndBomOnlyFiles) {
  for (const std::string& blank :
       {std::string(), std::string(" \t\r\n"), std::string("\xEF\xBB\xBF")}) {
    WriteBytes(path, blank);
    auto listed = repo_->List();
    ASSERT_TRUE(listed.has_value()) << listed.error().message();
    EXPECT_THAT(*listed, IsEmpty());
  }
}

TEST_F(FileRepoTest, AddReplacesTheRowOfItsKeyAcrossDeployTypes) {
  ASSERT_FALSE(repo_->Add(kItajaiOnPrem));
  ASSERT_FALSE(repo_->Add(kItajaiDemo));  // another environment: another key
  ASSERT_FALSE(repo_->Add(kItajaiCloud));
  auto listed = repo_->List();
  ASSERT_TRUE(listed.has_value());
  EXPECT_THAT(*listed, ElementsAre(kItajaiCloud, kItajaiDemo));
}

TEST_F(FileRepoTest, AddCollapsesDuplicateKeysWrittenByAnotherProgram) {
  WriteBytes(path, RawFile({
                       RawTable("ITAJAI - SC - ONPREMISE", "Default", "first"),
                       RawTable("BLUMENAU - SC - CLOUD", "Default", "b"),
                       RawTable("itajaí - sc - CLOUD", "DEFAULT", "second"),
                   }));
  ASSERT_FALSE(repo_->Add(kItajaiCloud));
  const domain::CentralRecord blumenau{"BLUMENAU - SC - CLOUD", "b", "1;2", "Default", "CLOUD"};
  EXPECT_EQ(ReadBytes(path), FileOf({blumenau, kItajaiCloud}));
}

// An add puts the record in its key's place in a file of one row per key: before, between and
// after the rows, over a row of its key, or nowhere when it has no key. The file is what the
// writer makes of all the rows, tidied.
TEST_F(FileRepoTest, AddTakesItsKeysPlace) {
  const std::vector<domain::CentralRecord> before = {
      domain::CentralRecord{"BAURU - SP - CLOUD", "b", "1;2", "Default", "CLOUD"},
      domain::CentralRecord{"ITAJAI - SC - CLOUD", "i", "1;2", "Default", "CLOUD"},
      domain::CentralRecord{"ITAJAI - SC - CLOUD - DEMO", "d", "1;2", "Demo", "CLOUD"},
  };
  static const CentralRecord kAdded[] = {
      {"ARARAS - SP - CLOUD", "first", "1;2", "Default", "CLOUD"},
      {"ILHEUS - BA - CLOUD", "between", "1;2", "Default", "CLOUD"},
      {"ITAJAI - SC - CLOUD - TESTE", "after its city's other rows", "1;2", "Teste", "CLOUD"},
      {"XAXIM - SC - CLOUD", "last", "1;2", "Default", "CLOUD"},
      {"ITAJAÍ - SC - ONPREMISE", "over its key's row", "1;2", "default", "ONPREMISE"},
      {" - SP - CLOUD", "no key", "1;2", "Default", "CLOUD"},
  };
  for (const CentralRecord& added : kAdded) {
    SCOPED_TRACE(added.URL);
    WriteBytes(path, FileOf(before));
    ASSERT_FALSE(repo_->Add(added));
    std::vector<domain::CentralRecord> all = before;
    all.push_back(added);
    EXPECT_EQ(ReadBytes(path), FileOf(dedupTables(all)));
  }
}

TEST_F(FileRepoTest, SuccessfulRemoveTidiesTheWholeFile) {
  const std::string raw = RawFile({
      RawTable("JOINVILLE - SC - CLOUD", "Default", "j"),
      RawTable(" - SC - CLOUD", "Default"),
      RawTable("BLUMENAU - SC - CLOUD", "Default", "b1"),
      RawTable("ITAJAI - SC - CLOUD - DEMO", "Demo"),
      RawTable("BLUMENAU - SC - ONPREMISE", "Default", "b2"),
  });
  WriteBytes(path, raw);
  ASSERT_FALSE(repo_->Remove("Itajaí", "demo"));
  const domain::CentralRecord blumenau{"BLUMENAU - SC - ONPREMISE", "b2", "1;2", "Default",
                                       "CLOUD"};
  const domain::CentralRecord joinville{"JOINVILLE - SC - CLOUD", "j", "1;2", "Default", "CLOUD"};
  EXPECT_EQ(ReadBytes(path), FileOf({blumenau, joinville}));
  EXPECT_EQ(ReadBytes(bak), raw);
}

// Remove's matching, each case on a file of one ITAJAI row (with the given Ambiente, or none)
// and one BLUMENAU row that must always survive.
TEST_F(FileRepoTest, RemoveMatchesCanonicalCityAndTrimmedUpperCasedEnvironment) {
  static const struct {
    const char* label;     // the ITAJAI row's Cidade
    const char* ambiente;  // nullptr: no Ambiente element
    const char* city;
    const char* env;
    bool removed;
  } kCases[] = {
      {"ITAJAI - SC - CLOUD", "Default", "ITAJAI", "Default", true},
      {"ITAJAI - SC - CLOUD", "default", "Itajaí", "Default", true},
      {"ITAJAI - SC - CLOUD", "  DEFAULT ", "itajai", "Default", true},
      {"ITAJAI - SC - CLOUD", "Default", "ITAJAI", " default\t", true},
      {"ITAJAI - SC - CLOUD", nullptr, "ITAJAI", "Default", false},
      {"ITAJAI - SC - CLOUD", nullptr, "ITAJAI", "", true},
      {"ITAJAI - SC - CLOUD", "  ", "ITAJAI", "", true},
      {"ITAJAI - SC - CLOUD", "Default", "ITAJAI", "", false},
      {"ITAJAI - SC - CLOUD - DEMO", "Demo", "ITAJAI", "Default", false},
      {"ITAJAI - SC - CLOUD", "Default", "ITAJAI - SC - CLOUD", "Default", false},
      {"ITAJAI - SC - CLOUD", "Default", "ITAJAI ", "Default", false},
      {"ITAJAI - SC - CLOUD", "Default", "  ", "Default", false},
      {"   - SC - CLOUD", "Default", "  ", "Default", true},
      {"ITAJAI", "Default", "ITAJAI", "Default", true},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string("row ") + c.label + " / " + (c.ambiente ? c.ambiente : "(none)") +
                 "; Remove(\"" + c.city + "\", \"" + c.env + "\")");
    std::remove(bak.c_str());
    const std::string raw =
        RawFile({RawTable(c.label, c.ambiente), RawTable("BLUMENAU - SC - CLOUD", "Default")});
    WriteBytes(path, raw);

    base::Error err = repo_->Remove(c.city, c.env);
    ASSERT_FALSE(err) << err.message();
    if (c.removed) {
      const domain::CentralRecord blumenau{"BLUMENAU - SC - CLOUD", "u", "1;2", "Default", "CLOUD"};
      EXPECT_EQ(ReadBytes(path), FileOf({blumenau}));
      EXPECT_EQ(ReadBytes(bak), raw);
    } else {
      EXPECT_EQ(ReadBytes(path), raw);  // not rewritten
      EXPECT_EQ(ReadBytes(bak), std::nullopt);
    }
  }
}

TEST_F(FileRepoTest, EmptyCityNameIsRefusedAndNothingIsWritten) {
  for (const char* city : {"", "\xCC\x81\xCC\xA7"}) {  // nothing, or only U+0301 U+0327
    SCOPED_TRACE(std::string("City \"") + city + "\"");
    CentralRecord record = kItajaiCloud;
    record.City = city;
    base::Error err = repo_->Add(record);
    EXPECT_EQ(err.message(), "xmlrepo: city name is empty");
    EXPECT_FALSE(err.cause());
    err = repo_->Remove(city, "Default");
    EXPECT_EQ(err.message(), "xmlrepo: city name is empty");
    EXPECT_FALSE(err.cause());
    // Add takes the writers' lock before it reads; the lock file is all it leaves.
    EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml.lock"));
  }
}

TEST_F(FileRepoTest, AddOfAKeylessLabelRewritesTheFileWithoutIt) {
  ASSERT_FALSE(repo_->Add(kItajaiCloud));
  CentralRecord keyless = kAltaFloresta;
  keyless.City = " - RO - CLOUD";
  base::Error err = repo_->Add(keyless);
  ASSERT_FALSE(err) << err.message();
  EXPECT_EQ(ReadBytes(path), FileOf({kItajaiCloud}));
  EXPECT_EQ(ReadBytes(bak), FileOf({kItajaiCloud}));
}

TEST_F(FileRepoTest, AnUnparsableFileIsReplacedOnlyByRemoveAll) {
  const std::string raw = "<NewDataSet>\n  <Table>\n    <Cidade>ITAJAI - SC - CLOUD</Cidade>\n";
  WriteBytes(path, raw);
  const std::string prefix = "xmlrepo: parse " + path + ": ";
  auto expectParseError = [&](const base::Error& err) {
    ASSERT_TRUE(err);
    EXPECT_THAT(err.message(), StartsWith(prefix));
    ASSERT_TRUE(err.cause());
    EXPECT_EQ(err.message(), prefix + err.cause().message());
  };

  auto listed = repo_->List();
  ASSERT_FALSE(listed.has_value());
  expectParseError(listed.error());
  expectParseError(repo_->Add(kItajaiCloud));
  expectParseError(repo_->Add(CentralRecord{}));  // the read comes before the empty-name check
  expectParseError(repo_->Remove("ITAJAI", "Default"));
  // An empty name is refused before the file is read.
  EXPECT_EQ(repo_->Remove("", "Default").message(), "xmlrepo: city name is empty");
  EXPECT_EQ(ReadBytes(path), raw);
  EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml", "Quorvane.xml.lock"));

  ASSERT_FALSE(repo_->RemoveAll());
  EXPECT_EQ(ReadBytes(path), kEmptyDataset);
  EXPECT_EQ(ReadBytes(bak), raw);
}

TEST_F(FileRepoTest, MissingDirectoryReadsAsEmptyButCannotBeWritten) {
  WriteBytes(dir.file("plain"), "not a directory");
  static const struct {
    const char* under;
    int code;
  } kCases[] = {{"missing", ENOENT}, {"plain", ENOTDIR}};
  for (const auto& c : kCases) {
    const std::string target = dir.file(c.under) + "/Quorvane.xml";
    SCOPED_TRACE(target);
    auto other = NewFileRepo(target);
    auto listed = other->List();
    ASSERT_TRUE(listed.has_value()) << listed.error().message();
    EXPECT_THAT(*listed, IsEmpty());
    EXPECT_FALSE(other->Remove("ITAJAI", "Default"));

    for (base::Error err : {other->Add(kItajaiCloud), other->RemoveAll()}) {
      EXPECT_THAT(err.message(), StartsWith("xmlrepo: lock: open " + target + ".lock: "));
      ASSERT_NE(err.As<base::SysErrorKind>(), nullptr);
      EXPECT_EQ(err.As<base::SysErrorKind>()->code(), c.code);
    }
  }
  EXPECT_THAT(dir.names(), ElementsAre("plain"));
}

TEST_F(FileRepoTest, ReadFailureOtherThanAbsenceIsReportedAndNothingIsWritten) {
  ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
  auto listed = repo_->List();
  ASSERT_FALSE(listed.has_value());
  EXPECT_EQ(listed.error().message(), "xmlrepo: read " + path + ": read " + path + ": e uma pasta");
  ASSERT_NE(listed.error().As<base::SysErrorKind>(), nullptr);
  EXPECT_EQ(listed.error().As<base::SysErrorKind>()->code(), EISDIR);

  EXPECT_EQ(repo_->Add(kItajaiCloud).message(), listed.error().message());
  EXPECT_EQ(repo_->Remove("ITAJAI", "Default").message(), listed.error().message());
  EXPECT_THAT(dir.names(), ElementsAre("Quorvane.xml", "Quorvane.xml.lock"));
}

TEST_F(FileRepoTest, ChangesByAnotherProcessAreSeenByTheNextOperation) {
  ASSERT_FALSE(repo_->Add(kItajaiCloud));
  WriteBytes(path, FileOf({kAltaFloresta}));
  auto listed = repo_->List();
  ASSERT_TRUE(listed.has_value());
  EXPECT_THAT(*listed, ElementsAre(kAltaFloresta));
}

// A file another program wrote, with an inline schema and a column of its own: an add, a
// remove and a remove-all keep what they do not change of it.
TEST_F(FileRepoTest, WritesKeepOtherColumnsAndTheInlineSchema) {
  const std::string schema =
      "\n  <xs:schema id=\"NewDataSet\" xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
      "<xs:element name=\"Table\"></xs:element></xs:schema>";
  domain::CentralRecord itajai = kItajaiOnPrem;
  itajai.Extra = "\n    <Observacao>obs</Observacao>";
  WriteBytes(path, *writeTables({itajai}, InlineSchema{schema, ""}));

  ASSERT_FALSE(repo_->Add(kAltaFloresta));
  EXPECT_EQ(ReadBytes(path), *writeTables({kAltaFloresta, itajai}, InlineSchema{schema, ""}));
  auto listed = repo_->List();
  ASSERT_TRUE(listed.has_value());
  EXPECT_EQ(listed->at(1).Extra, itajai.Extra);

  ASSERT_FALSE(repo_->Remove("ALTA FLORESTA D'OESTE", "Default"));
  EXPECT_EQ(ReadBytes(path), *writeTables({itajai}, InlineSchema{schema, ""}));

  // Emptied, the file still describes its table; a second remove-all leaves file and backup.
  const std::string empty = *writeTables({}, InlineSchema{schema, ""});
  ASSERT_FALSE(repo_->RemoveAll());
  EXPECT_EQ(ReadBytes(path), empty);
  const std::string backup = ReadBytes(bak).value_or("");
  ASSERT_FALSE(repo_->RemoveAll());
  EXPECT_EQ(ReadBytes(path), empty);
  EXPECT_EQ(ReadBytes(bak), backup);
}

// The rows a write leaves out are told before the write, once each, in file order; Dropped
// lists them without writing; a tidy file has none.
TEST_F(FileRepoTest, RowsAWriteLeavesOutAreToldFirst) {
  const std::string raw = RawFile({
      RawTable("SANTA HELENA - PR - CLOUD", "Default", "pr"),
      RawTable("", "Default", "none"),
      RawTable("SANTA HELENA - MA - CLOUD", "Default", "ma"),
  });
  WriteBytes(path, raw);
  std::vector<std::string> told;
  FileRepoOptions options;
  options.onDropped = [&](const DroppedRow& d) {
    told.push_back(d.row.City + " -> " + d.keptCity.value_or("(none)"));
    EXPECT_EQ(ReadBytes(path), raw);  // not yet written
  };
  auto teller = NewFileRepo(path, DefaultFsEnv(), options);

  auto dropped = teller->Dropped();
  ASSERT_TRUE(dropped.has_value());
  ASSERT_EQ(dropped->size(), 2u);
  EXPECT_EQ((*dropped)[0].row.URL, "pr");
  EXPECT_EQ((*dropped)[1].row.URL, "none");
  EXPECT_THAT(told, IsEmpty());

  ASSERT_FALSE(teller->Add(kItajaiCloud));
  EXPECT_THAT(told,
              ElementsAre("SANTA HELENA - PR - CLOUD -> SANTA HELENA - MA - CLOUD", " -> (none)"));
  EXPECT_EQ(ReadBytes(bak), raw);
  dropped = teller->Dropped();
  ASSERT_TRUE(dropped.has_value());
  EXPECT_THAT(*dropped, IsEmpty());
  told.clear();
  ASSERT_FALSE(teller->Add(kAltaFloresta));
  EXPECT_THAT(told, IsEmpty());
}

}  // namespace
}  // namespace mirvale::xmlrepo
