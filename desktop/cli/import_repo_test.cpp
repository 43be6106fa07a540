// The import's view of the repository: the service's add over it reaches the same decision as
// over the file repository itself, and its rows reach the file in one write.
#include "desktop/cli/import_repo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "internal/app/fakes_for_test.h"
#include "internal/app/service.h"
#include "internal/cities/catalog.h"
#include "internal/xmlrepo/repo_for_test.h"

namespace mirvale::cli {
namespace {

using app::test::FakeGeocoder;
using domain::CentralRecord;
using xmlrepo::test::ReadBytes;
using xmlrepo::test::ScratchDir;
using xmlrepo::test::WriteBytes;

std::string table(const std::string& label, const std::string& env) {
  return "<Table><Cidade>" + label + "</Cidade><Url>u</Url><Mapa>1;2</Mapa><Ambiente>" + env +
         "</Ambiente><TipoImplantacao>CLOUD</TipoImplantacao></Table>";
}

// A file whose labels spell cities in several ways, so that only normalisation matches them.
const std::string kFile = "<NewDataSet>" + table("BOM JESUS - PI - CLOUD", "Default") +
                          table("São José dos Campos - SP - ONPREMISE - DEMO", " DEMO ") +
                          table("ITAJAI - SC - CLOUD", "") + table("GOIANIA", "Teste") +
                          table("SANTA LUZIA - MG - CLOUD", "Default") + "</NewDataSet>";

// The outcome of the service's add over `repo`: "" or the error's text.
std::string addOver(std::shared_ptr<xmlrepo::Repo> repo, const std::string& uf,
                    const std::string& city, const std::string& env) {
  auto svc = app::NewService(repo, std::make_shared<FakeGeocoder>(), app::Logger());
  return svc->AddCity(base::Context::Background(), uf, city, "CLOUD", env).message();
}

TEST(ImportRepoTest, AddDecidesAsOverTheFileRepository) {
  static const struct {
    const char* uf;
    const char* city;
    const char* env;
  } kCases[] = {
      {"RS", "Bom Jesus", "Default"},         // same city in another UF: refused
      {"RS", "Bom Jesus", "Demo"},            // another environment: added
      {"SP", "SAO JOSE DOS CAMPOS", "demo"},  // accents, case and blanks in the file
      {"SC", "Itajaí", "Default"},            // the file's row has no environment
      {"SC", "Itajaí", ""},
      {"GO", "goiania", "Teste"},  // a label that is only the city
      {"BA", "Santa Luzia", "Default"},
      {"SP", "Campinas", "Default"},  // not in the file
      {"XX", "Campinas", "Default"},  // not in the catalogue
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::string(c.uf) + "/" + c.city + "/" + c.env);
    ScratchDir plain, viewed;
    WriteBytes(plain.file("p.xml"), kFile);
    WriteBytes(viewed.file("p.xml"), kFile);
    const std::string expected =
        addOver(xmlrepo::NewFileRepo(plain.file("p.xml")), c.uf, c.city, c.env);

    auto file = xmlrepo::NewFileRepo(viewed.file("p.xml"));
    auto repo = std::make_shared<ImportRepo>(file);
    ASSERT_FALSE(repo->Load());
    if (auto name = cities::CanonicalName(c.uf, c.city)) repo->FocusOn(*name);
    EXPECT_EQ(addOver(repo, c.uf, c.city, c.env), expected);
    ASSERT_FALSE(repo->Flush());
    EXPECT_EQ(ReadBytes(viewed.file("p.xml")), ReadBytes(plain.file("p.xml")));
  }
}

TEST(ImportRepoTest, RowsAddedByTheImportCountForLaterLinesBeforeTheyAreWritten) {
  ScratchDir dir;
  auto file = xmlrepo::NewFileRepo(dir.file("p.xml"));
  auto repo = std::make_shared<ImportRepo>(file);
  ASSERT_FALSE(repo->Load());
  repo->FocusOn("BOM JESUS");
  EXPECT_EQ(addOver(repo, "PI", "BOM JESUS", "Default"), "");
  EXPECT_EQ(addOver(repo, "PI", "Bom Jesus", "Default"),
            "app: cidade ja cadastrada: BOM JESUS/Default");
  repo->FocusOn("ITAJAI");
  EXPECT_EQ(addOver(repo, "SC", "ITAJAI", "Default"), "");
  EXPECT_EQ(repo->Pending(), 2u);
  EXPECT_EQ(ReadBytes(dir.file("p.xml")), std::nullopt);  // nothing written yet

  ASSERT_FALSE(repo->Flush());
  EXPECT_EQ(repo->Pending(), 0u);
  auto listed = file->List();
  ASSERT_TRUE(listed.has_value());
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].City, "BOM JESUS - PI - CLOUD");
  EXPECT_EQ((*listed)[1].City, "ITAJAI - SC - CLOUD");
  // Written rows stay known.
  repo->FocusOn("BOM JESUS");
  EXPECT_EQ(addOver(repo, "SC", "BOM JESUS", "Default"),
            "a linha BOM JESUS - PI - CLOUD já usa a chave BOM JESUS/Default (o arquivo "
            "identifica uma linha por cidade e ambiente)");
}

// Every batch after the first keeps the backup the first one took: one restore gives back the
// file as it was before the import, however many batches it wrote.
TEST(ImportRepoTest, TheBackupTakenBeforeTheFirstBatchIsKeptForEveryLaterOne) {
  ScratchDir dir;
  const std::string path = dir.file("Quorvane.xml");
  WriteBytes(path, kFile);
  auto file = xmlrepo::NewFileRepo(path);
  auto repo = std::make_shared<ImportRepo>(file);
  ASSERT_FALSE(repo->Load());
  EXPECT_FALSE(repo->Wrote());
  for (const char* label : {"NATAL - RN - CLOUD", "RECIFE - PE - CLOUD", "BELEM - PA - CLOUD"}) {
    ASSERT_FALSE(repo->Add({label, "u", "1;2", "Default", "CLOUD"}));
    ASSERT_FALSE(repo->Flush());
  }
  EXPECT_TRUE(repo->Wrote());
  EXPECT_EQ(ReadBytes(path + ".bak"), kFile);
  ASSERT_FALSE(file->Restore());
  EXPECT_EQ(ReadBytes(path), kFile);
}

TEST(ImportRepoTest, AFileThatCannotBeReadFailsTheLoad) {
  ScratchDir dir;
  WriteBytes(dir.file("p.xml"), "<NewDataSet><Table>");
  ImportRepo repo(xmlrepo::NewFileRepo(dir.file("p.xml")));
  EXPECT_THAT(repo.Load().message(), ::testing::StartsWith("xmlrepo: parse "));
}

}  // namespace
}  // namespace mirvale::cli
