// The import loop over the real service and a real parameter file, with an in-memory geocoder:
// counts, batches, reporting only written rows, stopping, and a failed write.
#include "desktop/cli/importer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "internal/app/fakes_for_test.h"
#include "internal/xmlrepo/fs_env.h"
#include "internal/xmlrepo/repo_for_test.h"

namespace mirvale::cli {
namespace {

using app::test::FakeGeocoder;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using xmlrepo::test::ReadBytes;
using xmlrepo::test::ScratchDir;

std::vector<std::string> labels(const std::shared_ptr<xmlrepo::FileRepo>& file) {
  std::vector<std::string> out;
  auto rows = file->List();
  EXPECT_TRUE(rows.has_value());
  for (const auto& r : rows.value_or(std::vector<domain::CentralRecord>{})) out.push_back(r.City);
  return out;
}

class ImporterTest : public ::testing::Test {
 protected:
  ImportCounts run(std::vector<ImportLine> lines, ImportOptions options,
                   const base::Context& stop = base::Context::Background()) {
    lines_ = std::move(lines);
    Importer importer(
        file, geocoder, [this](std::string_view l) { log.emplace_back(l); }, options);
    EXPECT_FALSE(importer.Load());
    std::FILE* progressOut = std::tmpfile();
    Progress progress(progressOut, false, 80, lines_.size());
    Importer::Callbacks callbacks;
    callbacks.added = [this](const ImportLine& l) {
      // Reported only once the row is in the file.
      std::vector<std::string> inFile = labels(file);
      added.push_back(std::to_string(l.number) + " " + l.city +
                      (inFile.empty() ? " (not in file)" : ""));
      writesSeen.push_back(inFile.size());
    };
    callbacks.problem = [this](const ImportLine& l, std::string_view m) {
      problems.push_back(std::to_string(l.number) + " " + std::string(m));
    };
    ImportCounts counts = importer.Run(lines_, stop, progress, callbacks);
    std::fclose(progressOut);
    return counts;
  }

  static ImportLine line(int n, std::string uf, std::string city, std::string env = "Default") {
    return {n, std::move(uf), std::move(city), "CLOUD", std::move(env)};
  }

  ScratchDir dir;
  std::shared_ptr<xmlrepo::FileRepo> file = xmlrepo::NewFileRepo(dir.file("p.xml"));
  std::shared_ptr<FakeGeocoder> geocoder = std::make_shared<FakeGeocoder>();
  std::vector<ImportLine> lines_;
  std::vector<std::string> log, added, problems;
  std::vector<std::size_t> writesSeen;  // rows in the file when each added line was reported
};

TEST_F(ImporterTest, CountsEachKindOfOutcomeAndWritesOnceAtTheEnd) {
  geocoder->onCall = [this](const base::Context&) {
    return geocoder->queries().back().city == "SANTOS" ? geocode::ErrNotFound : base::Error();
  };
  ImportCounts c =
      run({line(1, "SP", "Campinas"), line(2, "XX", "Campinas"), line(3, "SP", "campinas"),
           line(4, "SP", "Santos"), line(5, "SC", "Itajai", "Demo")},
          ImportOptions{});
  EXPECT_EQ(c.added, 2u);
  EXPECT_EQ(c.alreadyPresent, 1u);
  EXPECT_EQ(c.notInCatalogue, 1u);
  EXPECT_EQ(c.failed, 1u);
  EXPECT_EQ(c.notProcessed, 0u);
  // The stand-in answers Sao Paulo's place for every city: both rows are far from their seats.
  EXPECT_EQ(c.coordinateWarnings, 2u);
  EXPECT_FALSE(c.interrupted);
  EXPECT_THAT(added, ElementsAre("1 Campinas", "5 Itajai"));
  EXPECT_THAT(writesSeen, ElementsAre(2u, 2u));  // one write held both
  EXPECT_THAT(problems,
              ElementsAre("2 Erro ao adicionar Campinas/XX: app: cidade nao encontrada no "
                          "catalogo: Campinas/XX",
                          "4 Erro ao adicionar Santos/SP: geocode: localizacao nao encontrada"));
  EXPECT_THAT(labels(file), ElementsAre("CAMPINAS - SP - CLOUD", "ITAJAI - SC - CLOUD - DEMO"));
  EXPECT_EQ(ReadBytes(dir.file("p.xml.bak")), std::nullopt);  // a single write: no backup
  EXPECT_EQ(log.back(), "Lote de 2 cidade(s) gravado em " + dir.file("p.xml"));
}

TEST_F(ImporterTest, ABatchIsWrittenWhenFullAndWhenItsOldestRowHasWaited) {
  std::vector<ImportLine> five{line(1, "SP", "Campinas"), line(2, "SP", "Santos"),
                               line(3, "SP", "Sorocaba"), line(4, "SP", "Jundiai"),
                               line(5, "SP", "Osasco")};
  ImportOptions byRows;
  byRows.batchRows = 2;
  ASSERT_EQ(run(five, byRows).added, 5u);
  EXPECT_THAT(writesSeen, ElementsAre(2u, 2u, 4u, 4u, 5u));

  ScratchDir other;
  file = xmlrepo::NewFileRepo(other.file("p.xml"));
  writesSeen.clear();
  ImportOptions byAge;
  byAge.batchAge = std::chrono::nanoseconds(0);
  ASSERT_EQ(run(five, byAge).added, 5u);
  EXPECT_THAT(writesSeen, ElementsAre(1u, 2u, 3u, 4u, 5u));
}

TEST_F(ImporterTest, StoppingKeepsWhatWasAddedAndWritesIt) {
  base::Context stop = base::Context::WithCancel(base::Context::Background());
  // The third geocoding is cut short by the stop, as Ctrl-C does.
  geocoder->onCall = [this, stop](const base::Context& ctx) {
    if (geocoder->queries().size() < 3) return base::Error();
    stop.Cancel();
    return ctx.Err();
  };
  ImportCounts c = run({line(1, "SP", "Campinas"), line(2, "SP", "Santos"),
                        line(3, "SP", "Sorocaba"), line(4, "SP", "Jundiai")},
                       ImportOptions{}, stop);
  EXPECT_TRUE(c.interrupted);
  EXPECT_EQ(c.added, 2u);
  EXPECT_EQ(c.failed, 0u);
  EXPECT_EQ(c.notProcessed, 2u);
  EXPECT_THAT(problems, IsEmpty());
  EXPECT_THAT(added, ElementsAre("1 Campinas", "2 Santos"));
  EXPECT_THAT(labels(file), ElementsAre("CAMPINAS - SP - CLOUD", "SANTOS - SP - CLOUD"));
}

// Fails every creation of a temporary file after the first: the first batch is written, the
// second is not.
class SecondWriteFails : public xmlrepo::FsEnvWrapper {
 public:
  SecondWriteFails() : FsEnvWrapper(xmlrepo::DefaultFsEnv()) {}
  std::expected<xmlrepo::FileHandle, base::Error> CreateExclusive(const std::string& path,
                                                                  mode_t mode) override {
    if (++creates > 1) return std::unexpected(base::SysError(ENOSPC));
    return target()->CreateExclusive(path, mode);
  }
  int creates = 0;
};

TEST_F(ImporterTest, AFailedWriteFailsItsBatchAndStopsTheImport) {
  SecondWriteFails env;
  file = xmlrepo::NewFileRepo(dir.file("p.xml"), &env);
  ImportOptions options;
  options.batchRows = 2;
  ImportCounts c =
      run({line(1, "SP", "Campinas"), line(2, "SP", "Santos"), line(3, "SP", "Sorocaba"),
           line(4, "SP", "Jundiai"), line(5, "SP", "Osasco")},
          options);
  EXPECT_EQ(c.added, 2u);
  EXPECT_EQ(c.failed, 2u);
  EXPECT_EQ(c.notProcessed, 1u);
  EXPECT_EQ(c.coordinateWarnings, 2u);  // the unwritten batch's warnings do not count
  EXPECT_FALSE(c.interrupted);
  EXPECT_THAT(added, ElementsAre("1 Campinas", "2 Santos"));
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_THAT(problems[0],
              ::testing::StartsWith("3 Erro ao adicionar Sorocaba/SP: xmlrepo: create tmp: "));
  EXPECT_THAT(labels(file), ElementsAre("CAMPINAS - SP - CLOUD", "SANTOS - SP - CLOUD"));
}

}  // namespace
}  // namespace mirvale::cli
