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

// Reads the file back through a FileRepo, so the labels reflect what is written; a failed List
// fails the test and yields an empty list.
std::vector<std::string> labels(const std::shared_ptr<xmlrepo::FileRepo>& file) {
  std::vector<std::string> out;
  auto rows = file->List();
  EXPECT_TRUE(rows.has_value());
  for (const auto& r : rows.value_or(std::vector<domain::CentralRecord>{})) out.push_back(r.City);
  return out;
}

// Each run builds a new Importer over file_ and geocoder_, while the record vectors keep growing
// across runs unless a test clears them.
class ImporterTest : public ::testing::Test {
 protected:
  ImportCounts run(std::vector<ImportLine> lines, ImportOptions options,
                   const base::Context& stop = base::Context::Background()) {
    // Kept in the fixture so that the span Run receives, and the ImportLine pointers held in the
    // importer's batch, stay valid for the whole run.
    lines_ = std::move(lines);
    Importer importer(
        file_, geocoder_, [this](std::string_view l) { log_.emplace_back(l); }, options);
    EXPECT_FALSE(importer.Load());
    // Progress output goes to a temporary file that is closed after Run, keeping it out of the
    // test's output.
    std::FILE* progressOut = std::tmpfile();
    Progress progress(progressOut, false, 80, lines_.size());
    Importer::Callbacks callbacks;
    // Reading the file inside the callback shows whether the row was written before it was
    // reported; a line reported while the file is empty gets " (not in file)".
    callbacks.added = [this](const ImportLine& l, std::string_view warning) {
      // Reported only once the row is in the file.
      std::vector<std::string> inFile = labels(file_);
      added_.push_back(std::to_string(l.number) + " " + l.city +
                       (inFile.empty() ? " (not in file)" : ""));
      writesSeen_.push_back(inFile.size());
      if (!warning.empty())
        warnings_.push_back(std::to_string(l.number) + " " + std::string(warning));
    };
    callbacks.problem = [this](const ImportLine& l, std::string_view m) {
      problems_.push_back(std::to_string(l.number) + " " + std::string(m));
    };
    callbacks.hint = [this](const ImportLine& l, std::string_view m) {
      problems_.push_back(std::to_string(l.number) + " (hint) " + std::string(m));
    };
    ImportCounts counts = importer.Run(lines_, stop, progress, callbacks);
    std::fclose(progressOut);
    return counts;
  }

  // Every line's deploy type is CLOUD, and its environment defaults to Default.
  static ImportLine line(int n, std::string uf, std::string city, std::string env = "Default") {
    return {n, std::move(uf), std::move(city), "CLOUD", std::move(env)};
  }

  ScratchDir dir_;
  std::shared_ptr<xmlrepo::FileRepo> file_ = xmlrepo::NewFileRepo(dir_.file("p.xml"));
  std::shared_ptr<FakeGeocoder> geocoder_ = std::make_shared<FakeGeocoder>();
  std::vector<ImportLine> lines_;
  std::vector<std::string> log_, added_, problems_, warnings_;
  std::vector<std::size_t> writesSeen_;  // rows in the file when each added line was reported
};

TEST_F(ImporterTest, CountsEachKindOfOutcomeAndWritesOnceAtTheEnd) {
  // Only the query for SANTOS fails; every other query succeeds.
  geocoder_->onCall = [this](const base::Context&) {
    return geocoder_->queries().back().city == "SANTOS" ? geocode::ErrNotFound : base::Error();
  };
  ImportCounts c =
      run({line(1, "SP", "Campinas"), line(2, "XX", "Campinas"), line(3, "SP", "campinas"),
           line(4, "SP", "Santos"), line(5, "SC", "Itajai", "Demo"), line(6, "PI", "Bom Jesus"),
           line(7, "RS", "Bom Jesus"), line(8, "SP", "Campinss")},
          ImportOptions{});
  EXPECT_EQ(c.added, 3u);
  EXPECT_EQ(c.alreadyPresent, 1u);
  EXPECT_EQ(c.keyHeld, 1u);
  EXPECT_EQ(c.notInCatalogue, 2u);
  EXPECT_EQ(c.failed, 1u);
  EXPECT_EQ(c.notProcessed, 0u);
  // The stand-in answers Sao Paulo's place for every city: all three rows are far from their
  // seats, and each warning comes with its line.
  EXPECT_EQ(c.coordinateWarnings, 3u);
  EXPECT_THAT(warnings_,
              ElementsAre("1 Aviso: coordenadas de CAMPINAS/SP a 81 km da sede municipal.",
                          "5 Aviso: coordenadas de ITAJAI/SC a 433 km da sede municipal.",
                          "6 Aviso: coordenadas de BOM JESUS/PI a 1622 km da sede municipal."));
  EXPECT_FALSE(c.interrupted);
  EXPECT_THAT(added_, ElementsAre("1 Campinas", "5 Itajai", "6 Bom Jesus"));
  // Eight lines stay under the default 1000-row batch, so the three rows go out together in the
  // final write.
  EXPECT_THAT(writesSeen_, ElementsAre(3u, 3u, 3u));  // one write held all
  EXPECT_THAT(
      problems_,
      ElementsAre("2 UF desconhecida: XX (mirvale ufs lista as UFs)",
                  "4 Erro ao adicionar Santos/SP: geocode: localizacao nao encontrada",
                  "7 Erro ao adicionar Bom Jesus/RS: a linha BOM JESUS - PI - CLOUD já usa a "
                  "chave BOM JESUS/Default (o arquivo identifica uma linha por cidade e ambiente)",
                  "8 Erro ao adicionar Campinss/SP: app: cidade nao encontrada no catalogo: "
                  "Campinss/SP",
                  ::testing::StartsWith("8 (hint) Cidades parecidas: CAMPINAS")));
  EXPECT_THAT(labels(file_), ElementsAre("BOM JESUS - PI - CLOUD", "CAMPINAS - SP - CLOUD",
                                         "ITAJAI - SC - CLOUD - DEMO"));
  // The file did not exist before the import, and its one write left no backup beside it.
  EXPECT_EQ(ReadBytes(dir_.file("p.xml.bak")), std::nullopt);  // a single write: no backup
  EXPECT_EQ(log_.back(), "Lote de 3 cidade(s) gravado em " + dir_.file("p.xml"));
  EXPECT_EQ(c.geocoderStopped, "");
}

// With batchRows 2, the five rows go out in writes of 2, 2 and a final 1, so the callbacks see 2,
// 2, 4, 4 and 5 rows in the file.
TEST_F(ImporterTest, ABatchIsWrittenWhenFullAndWhenItsOldestRowHasWaited) {
  std::vector<ImportLine> five{line(1, "SP", "Campinas"), line(2, "SP", "Santos"),
                               line(3, "SP", "Sorocaba"), line(4, "SP", "Jundiai"),
                               line(5, "SP", "Osasco")};
  ImportOptions byRows;
  byRows.batchRows = 2;
  ASSERT_EQ(run(five, byRows).added, 5u);
  EXPECT_THAT(writesSeen_, ElementsAre(2u, 2u, 4u, 4u, 5u));

  // A new file, so the second run does not find the first run's rows already present.
  ScratchDir other;
  file_ = xmlrepo::NewFileRepo(other.file("p.xml"));
  writesSeen_.clear();
  ImportOptions byAge;
  // A zero age makes every non-empty batch due at once, so each row is written alone and the
  // callbacks see 1 to 5 rows.
  byAge.batchAge = std::chrono::nanoseconds(0);
  ASSERT_EQ(run(five, byAge).added, 5u);
  EXPECT_THAT(writesSeen_, ElementsAre(1u, 2u, 3u, 4u, 5u));
}

TEST_F(ImporterTest, StoppingKeepsWhatWasAddedAndWritesIt) {
  base::Context stop = base::Context::WithCancel(base::Context::Background());
  // The third geocoding is cut short by the stop, as Ctrl-C does.
  geocoder_->onCall = [this, stop](const base::Context& ctx) {
    if (geocoder_->queries().size() < 3) return base::Error();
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
  EXPECT_THAT(problems_, IsEmpty());
  EXPECT_THAT(added_, ElementsAre("1 Campinas", "2 Santos"));
  EXPECT_THAT(labels(file_), ElementsAre("CAMPINAS - SP - CLOUD", "SANTOS - SP - CLOUD"));
}

// Fails every creation of a temporary file after the first: the first batch is written, the
// second is not.
class SecondWriteFails : public xmlrepo::FsEnvWrapper {
 public:
  // Passes every filesystem call to the default environment, except the counted creations.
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
  file_ = xmlrepo::NewFileRepo(dir_.file("p.xml"), &env);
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
  EXPECT_THAT(added_, ElementsAre("1 Campinas", "2 Santos"));
  ASSERT_EQ(problems_.size(), 2u);
  // The write's error reaches the problem line through the window's outcome wording, prefixed by
  // the repository's create-tmp text.
  EXPECT_THAT(problems_[0],
              ::testing::StartsWith("3 Erro ao adicionar Sorocaba/SP: xmlrepo: create tmp: "));
  EXPECT_THAT(labels(file_), ElementsAre("CAMPINAS - SP - CLOUD", "SANTOS - SP - CLOUD"));
}

// The geocoder stops answering: the line it failed on says why and names the way to work
// offline; the later lines fail at once, without asking, and lines that need no geocoding are
// judged as ever.
TEST_F(ImporterTest, AfterTheGeocoderStopsAnsweringTheRestFailWithoutAsking) {
  // Returned for SANTOS in the first case; the test expects that no query is made after it.
  const base::Error unreachable = base::Error::WithKind(
      "geocode: servico indisponivel: sem rede (sem resposta do geocodificador; para trabalhar "
      "sem rede: MIRVALE_GEOCODER=builtin)",
      std::make_shared<const geocode::UnreachableKind>());
  static const struct {
    const char* what;
    bool timesOut;  // the add's whole time runs out rather than the geocoder failing
    const char* why;
  } cases[] = {
      {"no answer", false, "sem resposta do geocodificador para SANTOS/SP"},
      {"out of time", true, "tempo esgotado ao buscar coordenadas para SANTOS/SP"},
  };
  // Each case gets a new file, a new geocoder and cleared records, so its counts come only from
  // its own run.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchDir fresh;
    file_ = xmlrepo::NewFileRepo(fresh.file("p.xml"));
    geocoder_ = std::make_shared<FakeGeocoder>();
    problems_.clear();
    added_.clear();
    ImportOptions options;
    // Captures the case by reference; only the query for SANTOS behaves differently.
    geocoder_->onCall = [&](const base::Context& ctx) {
      if (geocoder_->queries().back().city != "SANTOS") return base::Error();
      if (!c.timesOut) return unreachable;
      (void)ctx.Wait(std::chrono::minutes(1));  // ends at the add's deadline
      return ctx.Err();
    };
    // A 50 ms deadline keeps the out-of-time case short: the geocoder's wait ends there, and Run
    // closes the gate with the time-out reason.
    if (c.timesOut) options.addTimeout = std::chrono::milliseconds(50);
    ImportCounts counts =
        run({line(1, "SP", "Campinas"), line(2, "SP", "Santos"), line(3, "SP", "Sorocaba"),
             line(4, "SP", "Campinas"), line(5, "SP", "Jundiai")},
            options);
    EXPECT_EQ(geocoder_->queries().size(), 2u);  // Campinas and Santos only
    EXPECT_EQ(counts.added, 1u);
    EXPECT_EQ(counts.alreadyPresent, 1u);
    EXPECT_EQ(counts.failed, 3u);
    EXPECT_EQ(counts.unasked, 2u);
    EXPECT_EQ(counts.geocoderStopped, c.why);
    ASSERT_EQ(problems_.size(), 3u);
    // In the out-of-time case Santos's message comes from the context's error, so only the later
    // lines' messages are compared.
    if (!c.timesOut) {
      EXPECT_EQ(problems_[0], "2 Erro ao adicionar Santos/SP: " + unreachable.message());
    }
    const std::string rest = "geocode: nao consultado: " + std::string(c.why) +
                             " (para trabalhar sem rede: MIRVALE_GEOCODER=builtin)";
    EXPECT_EQ(problems_[1], "3 Erro ao adicionar Sorocaba/SP: " + rest);
    EXPECT_EQ(problems_[2], "5 Erro ao adicionar Jundiai/SP: " + rest);
    EXPECT_THAT(added_, ElementsAre("1 Campinas"));
  }
}

}  // namespace
}  // namespace mirvale::cli
