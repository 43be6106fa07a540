// Tests of App and its binding over the real service, the real catalogue and search, and
// in-memory fakes of the repository and the geocoder.
#include "desktop/app.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "desktop/app_binding.h"
#include "desktop/queued_line_writer.h"
#include "internal/app/fakes_for_test.h"
#include "internal/xmlrepo/file_repo.h"

namespace mirvale::desktop {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using app::test::FakeGeocoder;
using app::test::FakeRepo;
using app::test::row;
using List = std::optional<std::vector<std::string>>;

// The activity lines without their "[HH:MM:SS] " stamp.
std::vector<std::string> messages(const std::vector<std::string>& logs) {
  std::vector<std::string> out;
  for (const std::string& l : logs) out.push_back(l.size() > 11 ? l.substr(11) : l);
  return out;
}

std::size_t SplitCount(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

class AppTest : public ::testing::Test {
 protected:
  AppTest() {
    repo_ = std::make_shared<FakeRepo>(std::vector<domain::CentralRecord>{
        row("SAO PAULO - SP - CLOUD", "Default"), row("GOIANIA - GO - CLOUD - DEMO", "DEMO")});
    svc_ = app::NewService(repo_, geo_, app::Logger());
    application_ = NewApp(svc_);
    bound_ = BindApp(application_);
  }

  // Calls a bound method by name, as the shell would.
  shell::BoundResult call(const std::string& name, std::vector<std::string> args = {}) {
    for (const shell::BoundMethod& m : bound_.methods) {
      if (m.name == name) {
        EXPECT_EQ(m.arity, args.size()) << name;
        return m.invoke(args);
      }
    }
    ADD_FAILURE() << "no bound method " << name;
    return std::string();
  }
  std::string text(const std::string& name, std::vector<std::string> args = {}) {
    shell::BoundResult r = call(name, std::move(args));
    EXPECT_TRUE(std::holds_alternative<std::string>(r)) << name;
    return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "<list>";
  }
  List list(const std::string& name, std::vector<std::string> args = {}) {
    shell::BoundResult r = call(name, std::move(args));
    EXPECT_TRUE(std::holds_alternative<List>(r)) << name;
    return std::holds_alternative<List>(r) ? std::get<List>(r) : List();
  }

  std::shared_ptr<FakeRepo> repo_;
  std::shared_ptr<FakeGeocoder> geo_ = std::make_shared<FakeGeocoder>();
  std::shared_ptr<app::Service> svc_;
  std::shared_ptr<App> application_;
  shell::BoundObject bound_;
};

TEST_F(AppTest, BindsExactlyTheElevenMethodsAndTheMapWithTheirArities) {
  std::map<std::string, std::size_t> got;
  for (const auto& m : bound_.methods) got[m.name] = m.arity;
  EXPECT_EQ(bound_.name, "App");
  EXPECT_EQ(got, (std::map<std::string, std::size_t>{{"ListUFs", 0},
                                                     {"ListCities", 1},
                                                     {"SearchCities", 1},
                                                     {"ListAdded", 0},
                                                     {"AddCity", 4},
                                                     {"RemoveCity", 1},
                                                     {"RemoveAll", 0},
                                                     {"Refresh", 0},
                                                     {"GetLogs", 0},
                                                     {"GetDeployTypes", 0},
                                                     {"GetEnvTypes", 0},
                                                     {"GetMapData", 0},
                                                     {"FindCities", 1},
                                                     {"GetHistory", 0},
                                                     {"Undo", 0},
                                                     {"RestoreVersion", 1},
                                                     {"GetFileState", 0}}));
  EXPECT_EQ(bound_.methods.size(), 17u);
}

TEST_F(AppTest, CatalogueAndFixedLists) {
  List ufs = list("ListUFs");
  ASSERT_TRUE(ufs.has_value());
  EXPECT_EQ(ufs->size(), 27u);
  EXPECT_EQ(ufs->front(), "RO");
  EXPECT_EQ(ufs->back(), "DF");

  List sp = list("ListCities", {"sp"});
  ASSERT_TRUE(sp.has_value());
  EXPECT_THAT(*sp, ::testing::Contains("SAO JOSE DOS CAMPOS"));
  EXPECT_FALSE(list("ListCities", {"XX"}).has_value());  // null, not an empty list

  List none = list("SearchCities", {""});
  ASSERT_TRUE(none.has_value());  // an empty list, not null
  EXPECT_THAT(*none, IsEmpty());
  List found = list("SearchCities", {"santa luzia"});
  ASSERT_TRUE(found.has_value());
  EXPECT_LE(found->size(), 50u);
  EXPECT_THAT(*found, ::testing::Contains("SANTA LUZIA"));

  EXPECT_EQ(list("GetDeployTypes"), List({"ONPREMISE", "CLOUD"}));
  EXPECT_EQ(list("GetEnvTypes"), List({"Default", "Demo", "Teste"}));
  EXPECT_EQ(list("GetLogs"), List(std::vector<std::string>{}));  // empty, not null
}

TEST_F(AppTest, FindCitiesGivesEachResultWithItsUF) {
  // TRINDADE is a municipality of PE and of GO: both come back, each with its own UF.
  const auto got = nlohmann::json::parse(text("FindCities", {"trindade"}));
  ASSERT_TRUE(got.is_array());
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got[0], (nlohmann::json{{"city", "TRINDADE"}, {"uf", "PE"}}));
  EXPECT_EQ(got[1], (nlohmann::json{{"city", "TRINDADE"}, {"uf", "GO"}}));
  EXPECT_EQ(text("FindCities", {""}), "[]");
  EXPECT_EQ(text("FindCities", {"zzzz"}), "[]");
  // A name with an apostrophe and a quote-free JSON text either way.
  const auto oeste = nlohmann::json::parse(text("FindCities", {"alta floresta d'o"}));
  ASSERT_FALSE(oeste.empty());
  EXPECT_EQ(oeste[0]["city"], "ALTA FLORESTA D'OESTE");
  EXPECT_THAT(application_->GetLogs(), IsEmpty());
}

TEST_F(AppTest, ListAddedGivesLabelsOrNoListOnError) {
  EXPECT_EQ(list("ListAdded"), List({"SAO PAULO - SP - CLOUD", "GOIANIA - GO - CLOUD - DEMO"}));
  EXPECT_THAT(application_->GetLogs(), IsEmpty());

  // No list (null on the page), not an empty one: an unreadable file is not an empty file.
  repo_->listErr = base::Error::New("xmlrepo: ilegivel");
  EXPECT_EQ(list("ListAdded"), std::nullopt);
  EXPECT_THAT(messages(application_->GetLogs()),
              ElementsAre("Falha ao listar cidades adicionadas: xmlrepo: ilegivel"));
}

TEST_F(AppTest, GetMapDataGivesTheRowsOrTheErrorWithAnActivityLine) {
  // The rows' labels, in the repository's order; map_data_test covers the text itself.
  const std::string ok = text("GetMapData");
  EXPECT_THAT(ok, ::testing::HasSubstr(
                      R"("labels":["SAO PAULO - SP - CLOUD","GOIANIA - GO - CLOUD - DEMO"])"));
  EXPECT_THAT(ok, ::testing::Not(::testing::HasSubstr(R"("error")")));
  EXPECT_THAT(application_->GetLogs(), IsEmpty());

  repo_->listErr = base::Error::New("xmlrepo: ilegivel");
  EXPECT_THAT(text("GetMapData"), ::testing::HasSubstr(R"("error":"xmlrepo: ilegivel")"));
  EXPECT_THAT(messages(application_->GetLogs()),
              ElementsAre("Erro ao carregar o mapa: xmlrepo: ilegivel"));
}

// The labels and latitudes of GetMapData's answer, as "LABEL@lat".
std::vector<std::string> mapRows(App& application) {
  const nlohmann::json doc = nlohmann::json::parse(application.GetMapData());
  std::vector<std::string> out;
  for (std::size_t i = 0; i < doc["labels"].size(); ++i) {
    out.push_back(doc["labels"][i].get<std::string>() + "@" + doc["lat"][i].dump());
  }
  return out;
}

domain::CentralRecord placed(std::string label, std::string env, std::string map) {
  domain::CentralRecord r = row(std::move(label), std::move(env));
  r.Map = std::move(map);
  return r;
}

TEST_F(AppTest, GetMapDataFollowsEveryChangeOfTheRows) {
  ASSERT_EQ(mapRows(*application_).size(), 2u);
  // Each step from the one before: the same number of rows and labels, only a point moved; then
  // nothing.
  static const struct {
    std::vector<domain::CentralRecord> rows;
    std::vector<std::string> want;
  } steps[] = {
      {{placed("SAO PAULO - SP - CLOUD", "Default", "-23.5;-46.6"),
        placed("GOIANIA - GO - CLOUD - DEMO", "DEMO", "-16.7;-49.3")},
       {"SAO PAULO - SP - CLOUD@-23.5", "GOIANIA - GO - CLOUD - DEMO@-16.7"}},
      {{placed("SAO PAULO - SP - CLOUD", "Default", "-23.6;-46.6"),
        placed("GOIANIA - GO - CLOUD - DEMO", "DEMO", "-16.7;-49.3")},
       {"SAO PAULO - SP - CLOUD@-23.6", "GOIANIA - GO - CLOUD - DEMO@-16.7"}},
      {{}, {}},
  };
  for (const auto& step : steps) {
    ASSERT_FALSE(repo_->RemoveAll());
    for (const domain::CentralRecord& r : step.rows) ASSERT_FALSE(repo_->Add(r));
    EXPECT_EQ(mapRows(*application_), step.want);
    EXPECT_EQ(mapRows(*application_), step.want);  // and again, unchanged
  }
}

// The real repository on a real file: the program's own write, then another program's.
TEST(AppMapDataTest, ReadsTheFileAgainAfterAWriteOfItsOwnOrOfAnotherProgram) {
  std::random_device random;
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("mirvale-mapdata-" + std::to_string(random()) + std::to_string(random()));
  ASSERT_TRUE(std::filesystem::create_directory(dir));
  const std::string path = (dir / "Quorvane.xml").string();
  auto ours = xmlrepo::NewFileRepo(path);
  auto theirs = xmlrepo::NewFileRepo(path);  // another program's view of the same file
  App application(app::NewService(ours, std::make_shared<FakeGeocoder>(), app::Logger()));
  EXPECT_THAT(mapRows(application), IsEmpty());

  domain::CentralRecord first = placed("SAO PAULO - SP - CLOUD", "Default", "-23.5;-46.6");
  ASSERT_FALSE(ours->Add(first));
  EXPECT_THAT(mapRows(application), ElementsAre("SAO PAULO - SP - CLOUD@-23.5"));
  EXPECT_THAT(mapRows(application), ElementsAre("SAO PAULO - SP - CLOUD@-23.5"));

  // Same label, coordinates of the same length: the file keeps its size, and may keep its times
  // when the write falls within one tick of the file system's clock.
  first.Map = "-23.6;-46.6";
  ASSERT_FALSE(theirs->Add(first));
  EXPECT_THAT(mapRows(application), ElementsAre("SAO PAULO - SP - CLOUD@-23.6"));
  ASSERT_FALSE(theirs->Add(placed("GOIANIA - GO - CLOUD - DEMO", "DEMO", "-16.7;-49.3")));
  EXPECT_EQ(mapRows(application).size(), 2u);

  std::filesystem::remove_all(dir);
}

TEST_F(AppTest, TextMethodsAnswerEmptyOrTheErrorAndLogTheOutcome) {
  EXPECT_EQ(text("AddCity", {"RJ", "Niterói", "CLOUD", "Default"}), "");
  EXPECT_EQ(text("AddCity", {"SP", "SAO PAULO", "ONPREMISE", "Default"}),
            "app: cidade ja cadastrada: SAO PAULO/Default");
  EXPECT_EQ(text("AddCity", {"SP", "Sao Paul", "CLOUD", "Default"}),
            "app: cidade nao encontrada no catalogo: Sao Paul/SP");
  EXPECT_EQ(text("AddCity", {"", "", "CLOUD", "Default"}), "app: UF vazia");
  EXPECT_EQ(text("RemoveCity", {"GOIANIA - GO - CLOUD - DEMO"}), "");
  EXPECT_EQ(text("RemoveCity", {""}), "app: nome da cidade vazio");
  EXPECT_EQ(text("RemoveAll"), "");  // success leaves no line
  EXPECT_EQ(text("Refresh"), "");

  repo_->removeErr = base::Error::New("xmlrepo: r");
  repo_->removeAllErr = base::Error::New("xmlrepo: t");
  repo_->listErr = base::Error::New("xmlrepo: l");
  EXPECT_EQ(text("RemoveCity", {"ITAJAI - SC - CLOUD"}), "xmlrepo: r");
  EXPECT_EQ(text("RemoveAll"), "xmlrepo: t");
  EXPECT_EQ(text("Refresh"), "xmlrepo: l");

  EXPECT_THAT(
      messages(application_->GetLogs()),
      ElementsAre("Cidade Niterói/RJ adicionada.",
                  // The stand-in geocoder answers Sao Paulo's place for every city.
                  "Aviso: coordenadas de NITEROI/RJ a 364 km da sede municipal.",
                  "Erro ao adicionar SAO PAULO/SP: app: cidade ja cadastrada: SAO PAULO/Default",
                  "Erro ao adicionar Sao Paul/SP: app: cidade nao encontrada no catalogo: "
                  "Sao Paul/SP",
                  "Erro ao adicionar /: app: UF vazia",
                  "Cidade 'GOIANIA - GO - CLOUD - DEMO' removida.",
                  "Erro ao remover '': app: nome da cidade vazio", "Registros atualizados.",
                  "Erro ao remover 'ITAJAI - SC - CLOUD': xmlrepo: r",
                  "Erro ao remover todas as cidades: xmlrepo: t",
                  "Erro ao atualizar registros: xmlrepo: l"));
  // The service's arguments arrive unchanged and in order.
  EXPECT_THAT(repo_->calls(), ::testing::Contains("Add NITEROI - RJ - CLOUD"));
  EXPECT_THAT(repo_->calls(), ::testing::Contains("Remove GOIANIA|DEMO"));
}

// RemoveCity answers a label with a control character and a label no row has as failures, each
// with an error text and a failed removal's activity line, never "removida"; the label shows
// quoted where it holds anything a line must not.
TEST_F(AppTest, RemoveCityRefusesControlCharactersAndFailsWhenNothingMatched) {
  static const struct {
    const char* name;
    std::string label;
    std::size_t removed;  // what the repository reports
    const char* error;
    const char* line;  // the activity line without its stamp
    bool called;       // whether the repository saw the call
  } cases[] = {
      {"line feed", "ITAJAI - SC - CLOUD\n[10:00:00] Cidade X removida.", 1,
       "app: caractere de controle nao aceito no rotulo: "
       "\"ITAJAI - SC - CLOUD\\n[10:00:00] Cidade X removida.\"",
       "Erro ao remover '\"ITAJAI - SC - CLOUD\\n[10:00:00] Cidade X removida.\"': app: "
       "caractere de controle nao aceito no rotulo: \"ITAJAI - SC - CLOUD\\n[10:00:00] Cidade X "
       "removida.\"",
       false},
      {"escape", "X\x1b[2J", 1, "app: caractere de controle nao aceito no rotulo: \"X\\x1b[2J\"",
       "Erro ao remover '\"X\\x1b[2J\"': app: caractere de controle nao aceito no rotulo: "
       "\"X\\x1b[2J\"",
       false},
      {"C1 control", "X\xC2\x9B", 1,
       "app: caractere de controle nao aceito no rotulo: \"X\\u009b\"",
       "Erro ao remover '\"X\\u009b\"': app: caractere de controle nao aceito no rotulo: "
       "\"X\\u009b\"",
       false},
      {"no row has it", "NOWHERE - XX - CLOUD", 0,
       "app: nenhuma linha tem esse rotulo: NOWHERE - XX - CLOUD",
       "Erro ao remover 'NOWHERE - XX - CLOUD': app: nenhuma linha tem esse rotulo: NOWHERE - XX "
       "- CLOUD",
       true},
      {"right-to-left override, no row",
       "A\xE2\x80\xAE"
       "B",
       0, "app: nenhuma linha tem esse rotulo: \"A\\u202eB\"",
       "Erro ao remover '\"A\\u202eB\"': app: nenhuma linha tem esse rotulo: \"A\\u202eB\"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t callsBefore = repo_->calls().size();
    const std::size_t linesBefore = application_->GetLogs().size();
    repo_->removeCount = c.removed;
    EXPECT_EQ(text("RemoveCity", {c.label}), c.error);
    const auto logs = messages(application_->GetLogs());
    ASSERT_EQ(logs.size(), linesBefore + 1);
    EXPECT_EQ(logs.back(), c.line);
    EXPECT_EQ(repo_->calls().size() > callsBefore, c.called);
  }
}

// The page's selects offer only the listed types, but any page script can call AddCity: what
// the command line refuses is refused here too, before the catalogue, the geocoder or the file
// see it.
TEST_F(AppTest, AddCityRefusesControlCharactersAndUnknownTypesWritingNothing) {
  static const struct {
    std::vector<std::string> args;  // uf, city, deployType, envType
    const char* error;
    const char* line;  // the activity line without its stamp
  } cases[] = {
      {{"RJ", "NITEROI", "CLOUD", "Demo\n<Url>x</Url>"},
       "app: caractere de controle nao aceito em ambiente: \"Demo\\n<Url>x</Url>\"",
       "Erro ao adicionar NITEROI/RJ: app: caractere de controle nao aceito em ambiente: "
       "\"Demo\\n<Url>x</Url>\""},
      {{"RJ", "NITEROI\x1B[2K", "CLOUD", "Default"},
       "app: caractere de controle nao aceito em cidade: \"NITEROI\\x1b[2K\"",
       "Erro ao adicionar \"NITEROI\\x1b[2K\"/RJ: app: caractere de controle nao aceito em "
       "cidade: \"NITEROI\\x1b[2K\""},
      {{"R\tJ", "NITEROI", "CLOUD", "Default"},
       "app: caractere de controle nao aceito em UF: \"R\\tJ\"",
       "Erro ao adicionar NITEROI/\"R\\tJ\": app: caractere de controle nao aceito em UF: "
       "\"R\\tJ\""},
      {{"RJ", "NITEROI", "CLOUD\xC2\x85", "Default"},
       "app: caractere de controle nao aceito em tipo de implantacao: \"CLOUD\\u0085\"",
       "Erro ao adicionar NITEROI/RJ: app: caractere de controle nao aceito em tipo de "
       "implantacao: \"CLOUD\\u0085\""},
      {{"RJ", "NITEROI", "nuvem", "Default"},
       "app: tipo de implantacao invalido \"nuvem\" (use ONPREMISE ou CLOUD)",
       "Erro ao adicionar NITEROI/RJ: app: tipo de implantacao invalido \"nuvem\" (use "
       "ONPREMISE ou CLOUD)"},
      {{"RJ", "NITEROI", "", "Default"},
       "app: tipo de implantacao invalido \"\" (use ONPREMISE ou CLOUD)",
       "Erro ao adicionar NITEROI/RJ: app: tipo de implantacao invalido \"\" (use ONPREMISE "
       "ou CLOUD)"},
      {{"RJ", "NITEROI", "CLOUD", "Producao"},
       "app: ambiente invalido \"Producao\" (use Default, Demo ou Teste)",
       "Erro ao adicionar NITEROI/RJ: app: ambiente invalido \"Producao\" (use Default, Demo "
       "ou Teste)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const std::size_t linesBefore = application_->GetLogs().size();
    EXPECT_EQ(text("AddCity", c.args), c.error);
    std::vector<std::string> lines = messages(application_->GetLogs());
    ASSERT_EQ(lines.size(), linesBefore + 1);
    EXPECT_EQ(lines.back(), c.line);
  }
  EXPECT_THAT(repo_->calls(), IsEmpty());
  EXPECT_THAT(geo_->queries(), IsEmpty());

  // Trimmed and in any case, as the command line takes them; handed on unchanged.
  EXPECT_EQ(text("AddCity", {"RJ", "NITEROI", "cloud", "DEFAULT"}), "");
  EXPECT_EQ(text("AddCity", {"SC", "ITAJAI", "OnPremise ", "\xC2\xA0teste"}), "");
  EXPECT_THAT(repo_->calls(), ::testing::Contains("Add NITEROI - RJ - cloud"));
  EXPECT_THAT(repo_->calls(), ::testing::Contains("Add ITAJAI - SC - OnPremise  - \xC2\xA0TESTE"));
}

TEST_F(AppTest, EachAddGetsAFreshDeadlineReleasedOnReturn) {
  base::Context seen = base::Context::Background();
  geo_->onCall = [&seen](const base::Context& c) {
    seen = c;
    return base::Error();
  };
  // A shell context that has already ended must not touch the add.
  base::Context shellCtx = base::Context::WithCancel(base::Context::Background());
  shellCtx.Cancel();
  application_->startup(shellCtx);

  auto before = base::Context::Clock::now();
  ASSERT_EQ(application_->AddCity("SC", "ITAJAI", "CLOUD", "Default"), "");
  auto after = base::Context::Clock::now();

  auto queries = geo_->queries();
  ASSERT_EQ(queries.size(), 1u);
  ASSERT_TRUE(queries[0].deadline.has_value());
  EXPECT_GE(*queries[0].deadline, before + app::kAddTimeout);
  EXPECT_LE(*queries[0].deadline, after + app::kAddTimeout);
  EXPECT_TRUE(seen.Err().SameAs(base::kCanceled));  // released, not left running

  // Released on the error path too.
  geo_->result = std::unexpected(base::Error::New("geocode: falhou"));
  ASSERT_EQ(application_->AddCity("SC", "BLUMENAU", "CLOUD", "Default"), "geocode: falhou");
  ASSERT_EQ(geo_->queries().size(), 2u);
  EXPECT_TRUE(seen.Err().SameAs(base::kCanceled));
}

TEST_F(AppTest, AddPastItsDeadlineReportsTheContextError) {
  application_ = NewApp(svc_, std::chrono::milliseconds(20));
  geo_->onCall = [](const base::Context& c) { return c.Wait(std::chrono::seconds(30)); };
  EXPECT_EQ(application_->AddCity("SC", "ITAJAI", "CLOUD", "Default"), "context deadline exceeded");
  EXPECT_THAT(messages(application_->GetLogs()),
              ElementsAre("Erro ao adicionar ITAJAI/SC: context deadline exceeded"));
}

#ifndef _WIN32  // reads the pipe without blocking (O_NONBLOCK), which Windows pipes lack
// Standard output is a pipe that nobody reads: the bound calls go on returning long after the
// pipe is full, the activity log gets every line, and what reaches the pipe is whole lines.
TEST_F(AppTest, CallsNeverWaitForStandardOutput) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  // Lines of earlier tests go out first, to the real standard output.
  std::fflush(stdout);
  ASSERT_TRUE(StandardOutputLines().Flush(std::chrono::seconds(10)));
  const int savedStdout = ::dup(STDOUT_FILENO);
  ASSERT_GE(savedStdout, 0);
  ::dup2(fds[1], STDOUT_FILENO);
  ::close(fds[1]);

  // About 170 KB of activity lines, far beyond the pipe's 64 KiB.
  constexpr int kCalls = 5000;
  auto calls = std::async(std::launch::async, [this] {
    std::size_t failures = 0;
    for (int i = 0; i < kCalls; ++i) failures += application_->Refresh().empty() ? 0u : 1u;
    return failures;
  });
  const bool returned = calls.wait_for(std::chrono::seconds(30)) == std::future_status::ready;

  // Now read the pipe: that lets the calls go on if they were stuck, and shows what arrived.
  std::string arrived;
  auto drain = [&] {
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) arrived.append(buf, static_cast<size_t>(n));
  };
  do {
    drain();
  } while (calls.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready ||
           !StandardOutputLines().Flush(std::chrono::milliseconds(10)));
  drain();
  ::dup2(savedStdout, STDOUT_FILENO);
  ::close(savedStdout);
  ::close(fds[0]);

  EXPECT_TRUE(returned) << "the bound calls waited for standard output";
  EXPECT_EQ(calls.get(), 0u);
  const std::vector<std::string> logs = application_->GetLogs();
  ASSERT_EQ(logs.size(), App::kMaxLogLines);
  EXPECT_THAT(messages(logs), ::testing::Each("Registros atualizados."));
  const std::regex line(R"(\[\d\d:\d\d:\d\d\] Registros atualizados\.)");
  std::size_t lines = 0;
  std::size_t start = 0;
  for (std::size_t end; (end = arrived.find('\n', start)) != std::string::npos; start = end + 1) {
    ++lines;
    ASSERT_TRUE(std::regex_match(arrived.substr(start, end - start), line))
        << "a torn line: " << arrived.substr(start, end - start);
  }
  EXPECT_EQ(start, arrived.size()) << "the last line is cut";
  EXPECT_GT(lines, 0u);
}
#endif

TEST(AppLogTest, KeepsTheNewest200Lines) {
  App a(nullptr);
  // Lines of earlier tests go out first, to the real standard output.
  ASSERT_TRUE(StandardOutputLines().Flush(std::chrono::seconds(10)));
  ::testing::internal::CaptureStdout();  // keep the test's own output readable
  for (int i = 0; i <= 200; ++i) a.log("linha " + std::to_string(i));
  std::vector<std::string> logs = a.GetLogs();
  ASSERT_EQ(logs.size(), 200u);
  // std::regex: GoogleTest's own matcher knows no brackets on Windows.
  EXPECT_TRUE(std::regex_match(logs.front(), std::regex(R"(\[\d\d:\d\d:\d\d\] linha 1)")))
      << logs.front();
  EXPECT_THAT(logs.back(), ::testing::EndsWith("] linha 200"));
  a.log("linha 201");
  logs = a.GetLogs();
  ASSERT_EQ(logs.size(), 200u);
  EXPECT_THAT(logs.front(), ::testing::EndsWith("] linha 2"));
  ASSERT_TRUE(StandardOutputLines().Flush(std::chrono::seconds(10)));
  EXPECT_EQ(SplitCount(::testing::internal::GetCapturedStdout()), 202u);
}

// Sets the C runtime's time zone (empty: the system's).
void setTimeZone(const std::string& tz) {
#ifdef _WIN32
  (void)_putenv(("TZ=" + tz).c_str());
  _tzset();
#else
  if (tz.empty()) {
    unsetenv("TZ");
  } else {
    setenv("TZ", tz.c_str(), 1);
  }
  tzset();
#endif
}

// The stamp is the local time, and the line also goes to standard output.
TEST(AppLogTest, StampsLocalTimeAndWritesStandardOutput) {
  const char* oldTz = std::getenv("TZ");
  std::string saved = oldTz ? oldTz : "";
  setTimeZone("XYZ+03");  // three hours behind UTC, no summer time

  App a(nullptr);
  ASSERT_TRUE(StandardOutputLines().Flush(std::chrono::seconds(10)));  // earlier tests' lines
  std::time_t before = std::time(nullptr);
  ::testing::internal::CaptureStdout();
  a.log("Registros atualizados.");
  // Standard output is written by a thread of its own.
  EXPECT_TRUE(StandardOutputLines().Flush(std::chrono::seconds(10)));
  std::string out = ::testing::internal::GetCapturedStdout();
  std::time_t after = std::time(nullptr);

  std::vector<std::string> accepted;
  for (std::time_t t = before; t <= after; ++t) {
    std::time_t shifted = t - 3 * 3600;
    std::tm tm{};
#ifdef _WIN32
    gmtime_s(&tm, &shifted);
#else
    gmtime_r(&shifted, &tm);
#endif
    char buf[32];
    std::snprintf(buf, sizeof buf, "[%02d:%02d:%02d] ", tm.tm_hour, tm.tm_min, tm.tm_sec);
    accepted.push_back(std::string(buf) + "Registros atualizados.");
  }
  std::vector<std::string> logs = a.GetLogs();
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_THAT(accepted, ::testing::Contains(logs[0]));
  EXPECT_EQ(out, logs[0] + "\n");

  setTimeZone(oldTz ? saved : "");
}

}  // namespace
}  // namespace mirvale::desktop
