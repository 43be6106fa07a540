// The command line as an operator meets it: build/mirvale run as a child process in a temporary
// folder, with a real parameter file and a stand-in for the geocoding service on loopback,
// judged by its standard output, standard error, exit status, log file and file bytes.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "desktop/child_process_for_test.h"
#include "desktop/fake_geocoder_for_test.h"
#include "desktop/program_for_test.h"
#include "internal/domain/url.h"
#include "mirvale_version.h"

namespace mirvale::cli {
namespace {

using desktop::test::ChildProcess;
using desktop::test::FakeGeocoder;
using desktop::test::ParamsDataset;
using desktop::test::ParamsTable;
using desktop::test::ProgramEnv;
using desktop::test::ProgramLauncher;
using desktop::test::ProgramUnderTest;
using desktop::test::ReadFile;
using desktop::test::SplitLines;
using desktop::test::TempDir;
using desktop::test::WriteFile;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

constexpr auto kWait = std::chrono::seconds(60);

// build/mirvale, or mirvale.exe through Wine (ProgramUnderTest): the cases that hold on every
// platform judge both by the same bytes.
std::string program() { return ProgramUnderTest(MIRVALE_PROGRAM); }
std::string runner() { return ProgramLauncher(); }

// A row with the stand-in geocoder's coordinates.
std::string table(const std::string& label, const std::string& url, const std::string& env,
                  const std::string& deploy) {
  return ParamsTable(label, url, "-23.5;-46.6", env, deploy);
}

// The row the program writes for a city added with CLOUD and Default.
std::string cloudRow(const std::string& name, const std::string& uf, const std::string& slug) {
  return table(name + " - " + uf + " - CLOUD", std::string(domain::kCloudBaseURL) + "/" + slug,
               "Default", "CLOUD");
}

struct Outcome {
  std::optional<int> status;
  std::vector<std::string> out;  // standard output, line by line
  std::string err;               // standard error
};

class CliProgramTest : public ::testing::Test {
 protected:
  // The environment of every run: the stand-in geocoder without pacing, nothing of the
  // machine's configuration.
  std::map<std::string, std::optional<std::string>> env() {
    auto vars = ProgramEnv(nominatim_.url());
    vars["MIRVALE_GEOCODER_PACING"] = "off";
    vars["WAYLAND_DISPLAY"] = std::nullopt;
    return vars;
  }

  // Starts the program with `args`; standard error goes to a file, standard input comes from
  // `input` (or is empty).
  std::unique_ptr<ChildProcess> start(const std::vector<std::string>& args,
                                      const std::string& input = "") {
    WriteFile(dir_.file("stdin.txt"), input);
    std::vector<std::string> shArgs{"-c", runner() + " \"$0\" \"$@\" <stdin.txt 2>stderr.txt",
                                    program()};
    shArgs.insert(shArgs.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>("/bin/sh", shArgs, dir_.path(), env());
  }

  Outcome finish(ChildProcess& child) {
    Outcome r;
    while (std::optional<std::string> line = child.ReadLine(kWait)) r.out.push_back(*line);
    r.status = child.Wait(kWait);
    r.err = ReadFile(dir_.file("stderr.txt")).value_or("");
    return r;
  }

  Outcome run(const std::vector<std::string>& args, const std::string& input = "") {
    return finish(*start(args, input));
  }

  std::string params() { return ReadFile(dir_.file("Quorvane.xml")).value_or("(none)"); }
  std::string backup() { return ReadFile(dir_.file("Quorvane.xml.bak")).value_or("(none)"); }
  std::string log() { return ReadFile(dir_.file("mirvale.log")).value_or(""); }
  std::vector<std::string> listed() { return run({"list"}).out; }

  TempDir dir_;
  FakeGeocoder nominatim_;
};

TEST_F(CliProgramTest, VersionHelpAndWrongUsage) {
  Outcome version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_THAT(version.out, ElementsAre(std::string("mirvale ") + kVersion));

  Outcome help = run({"import", "--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_THAT(help.out, Not(IsEmpty()));
  EXPECT_EQ(help.err, "");

  Outcome wrong = run({"add", "SP"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_THAT(wrong.out, IsEmpty());
  EXPECT_EQ(wrong.err, "mirvale add: falta o argumento CIDADE\nVeja: mirvale add --help\n");
  // Nothing started: no log, no file.
  EXPECT_EQ(log(), "");
  EXPECT_EQ(params(), "(none)");
}

TEST_F(CliProgramTest, AddListAndRemoveAsThePageDoes) {
  const std::string saoPaulo =
      table("SAO PAULO - SP - ONPREMISE - DEMO",
            std::string(domain::kOnPremiseBaseURL) + "/sao-paulo-sp-demo", "Demo", "ONPREMISE");

  Outcome added = run({"add", "SP", "São", "Paulo", "--deploy", "onpremise", "--env", "DEMO"});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_THAT(added.out, ElementsAre("Cidade São Paulo/SP adicionada."));
  EXPECT_EQ(added.err, "");
  EXPECT_EQ(params(), ParamsDataset(saoPaulo));
  EXPECT_THAT(nominatim_.queries(), ElementsAre("SAO PAULO SP"));

  Outcome again = run({"add", "SP", "SAO PAULO", "--env", "Demo"});
  EXPECT_EQ(again.status, 1);
  EXPECT_THAT(again.out, IsEmpty());
  EXPECT_EQ(again.err,
            "Erro ao adicionar SAO PAULO/SP: app: cidade ja cadastrada: SAO PAULO/Demo\n");
  EXPECT_EQ(params(), ParamsDataset(saoPaulo));
  EXPECT_EQ(nominatim_.queries().size(), 1u);

  EXPECT_THAT(listed(), ElementsAre("SAO PAULO - SP - ONPREMISE - DEMO"));
  const std::string object = "{\"label\":\"SAO PAULO - SP - ONPREMISE - DEMO\",\"url\":\"" +
                             std::string(domain::kOnPremiseBaseURL) +
                             "/sao-paulo-sp-demo\",\"coordinates\":\"-23.5;-46.6\","
                             "\"environment\":\"Demo\",\"deploy\":\"ONPREMISE\"}";
  Outcome jsonl = run({"list", "--jsonl"});
  EXPECT_EQ(jsonl.status, 0);
  EXPECT_THAT(jsonl.out, ElementsAre(object));
  Outcome json = run({"list", "--json"});
  EXPECT_EQ(json.status, 0);
  EXPECT_THAT(json.out, ElementsAre("[" + object + "]"));

  Outcome removed = run({"remove", "SAO PAULO - SP - ONPREMISE - DEMO"});
  EXPECT_EQ(removed.status, 0);
  EXPECT_THAT(removed.out, ElementsAre("Cidade 'SAO PAULO - SP - ONPREMISE - DEMO' removida."));
  EXPECT_EQ(params(), ParamsDataset(""));
  EXPECT_THAT(listed(), IsEmpty());

  // The log file holds what the window's would: start-up, configuration, the service's lines.
  const std::string text = log();
  EXPECT_THAT(text, HasSubstr(" Iniciando Mirvale (linha de comando: add)...\n"));
  EXPECT_THAT(text, HasSubstr(" Repositorio XML: Quorvane.xml\n"));
  EXPECT_THAT(text, HasSubstr(" Validando cidade São Paulo/SP...\n"));
  EXPECT_THAT(text, HasSubstr(" Cidade SAO PAULO adicionada com sucesso.\n"));
  EXPECT_THAT(text, HasSubstr(" Cidade SAO PAULO (Demo) ja esta cadastrada.\n"));
  EXPECT_THAT(text, HasSubstr(" Cidade SAO PAULO (DEMO) removida.\n"));
  EXPECT_THAT(text, HasSubstr(" Espacamento das consultas desligado (geocodificador local "));
}

TEST_F(CliProgramTest, ImportChecksEveryLineFirstThenAddsTheGoodOnesInOrder) {
  const std::string existing = cloudRow("SANTOS", "SP", "santos-sp");
  WriteFile(dir_.file("Quorvane.xml"), ParamsDataset(existing));
  const std::string input =
      "UF;Cidade;Tipo;Ambiente\n"       // 1 header
      "# cidades do litoral\n"          // 2
      "SP;Campinas\n"                   // 3
      "\n"                              // 4
      "SP;Santos\n"                     // 5 already in the file
      "RJ,Niteroi,onpremise,demo\n"     // 6
      "SP;Campinas;CLOUD;Default\n"     // 7 repeats line 3
      "SP;Campinas;nuvem\n"             // 8 bad
      "XX;Atlantida\n"                  // 9 not in the catalogue
      "SP\n"                            // 10 bad
      "  GO ; \"Goiania\" ;; Teste\n";  // 11

  Outcome r = run({"import", "-"}, input);
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, ElementsAre("Cidade Campinas/SP adicionada.", "Cidade Niteroi/RJ adicionada.",
                                 "Cidade Goiania/GO adicionada."));
  EXPECT_THAT(
      SplitLines(r.err),
      ElementsAre("-:8: tipo de implantacao invalido \"nuvem\" (use ONPREMISE ou CLOUD)",
                  "-:10: esperado UF;CIDADE[;TIPO[;AMBIENTE]], de 2 a 4 campos, mas "
                  "ha 1",
                  "[1/6] Campinas/SP: ok", "[2/6] Santos/SP: ja presente", "[3/6] Niteroi/RJ: ok",
                  "[4/6] Campinas/SP: ja presente", "[5/6] Atlantida/XX: fora do catalogo",
                  "-:9: UF desconhecida: XX (mirvale ufs lista as UFs)", "[6/6] Goiania/GO: ok",
                  // Each written row's warning, as `add` gives it, with its line.
                  "-:3: Aviso: coordenadas de CAMPINAS/SP a 81 km da sede municipal.",
                  "-:6: Aviso: coordenadas de NITEROI/RJ a 364 km da sede municipal.",
                  "-:11: Aviso: coordenadas de GOIANIA/GO a 807 km da sede municipal.",
                  "Resumo: 3 adicionada(s), 2 ja presente(s), 1 fora do catalogo, 0 com "
                  "falha, 2 linha(s) invalida(s), 3 aviso(s) de coordenadas.",
                  "mirvale restore desfaz esta importacao."));
  EXPECT_THAT(nominatim_.queries(), ElementsAre("CAMPINAS SP", "NITEROI RJ", "GOIANIA GO"));
  EXPECT_EQ(
      params(),
      ParamsDataset(
          cloudRow("CAMPINAS", "SP", "campinas-sp") +
          table("GOIANIA - GO - CLOUD - TESTE",
                std::string(domain::kCloudBaseURL) + "/goiania-go-teste", "Teste", "CLOUD") +
          table("NITEROI - RJ - ONPREMISE - DEMO",
                std::string(domain::kOnPremiseBaseURL) + "/niteroi-rj-demo", "Demo", "ONPREMISE") +
          existing));
  // One write for the whole import: the backup is the file as it was before.
  EXPECT_EQ(backup(), ParamsDataset(existing));
  EXPECT_THAT(log(), HasSubstr(" Importando 6 cidade(s) de a entrada padrao...\n"));
  EXPECT_THAT(log(), HasSubstr(" Lote de 3 cidade(s) gravado em Quorvane.xml\n"));

  // A file argument, all lines good: status 0.
  WriteFile(dir_.file("more.csv"), "SC,Itajai\r\nSC,Blumenau\r\n");
  Outcome good = run({"import", "more.csv"});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_THAT(good.out,
              ElementsAre("Cidade Itajai/SC adicionada.", "Cidade Blumenau/SC adicionada."));

  Outcome missing = run({"import", "nao-existe.csv"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "Erro ao ler nao-existe.csv: arquivo ou pasta inexistente\n");
}

// Lines for an import long enough to be stopped in the middle: the first `n` cities of SP.
std::string manyCities(std::size_t n, std::vector<std::string>* names) {
  ChildProcess child(MIRVALE_PROGRAM, {"cities", "SP"}, "/", {});
  std::string text;
  while (std::optional<std::string> name = child.ReadLine(kWait)) {
    if (names->size() == n) continue;
    names->push_back(*name);
    text += "SP;" + *name + "\n";
  }
  child.Wait(kWait);
  return text;
}

std::vector<std::string> labelsOf(const std::vector<std::string>& outLines) {
  std::vector<std::string> labels;
  for (const std::string& line : outLines) {
    // "Cidade <NAME>/SP adicionada."
    labels.push_back(line.substr(7, line.find("/SP") - 7) + " - SP - CLOUD");
  }
  std::sort(labels.begin(), labels.end());
  return labels;
}

TEST_F(CliProgramTest, CtrlCStopsBetweenCitiesAndTheFileHoldsExactlyTheCitiesReportedAdded) {
  std::vector<std::string> names;
  const std::string input = manyCities(40, &names);
  nominatim_.delay = std::chrono::milliseconds(100);
  auto child = start({"import", "-"}, input);
  while (nominatim_.queries().size() < 6) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  child->Signal(SIGINT);
  Outcome r = finish(*child);

  EXPECT_EQ(r.status, 130);
  ASSERT_GE(r.out.size(), 5u);
  EXPECT_LT(r.out.size(), 40u);
  EXPECT_THAT(listed(), ElementsAreArray(labelsOf(r.out)));
  const std::string notProcessed = std::to_string(40 - r.out.size());
  EXPECT_THAT(r.err, HasSubstr("Importacao interrompida: " + notProcessed +
                               " linha(s) nao processada(s).\n"));
  EXPECT_THAT(r.err, HasSubstr("Resumo: " + std::to_string(r.out.size()) +
                               " adicionada(s), 0 ja presente(s), 0 fora do catalogo, 0 com "
                               "falha, 0 linha(s) invalida(s), "));
  // No temporary file is left beside the parameter file.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
    EXPECT_THAT(entry.path().filename().string(), Not(HasSubstr(".tmp-")));
  }
}

TEST_F(CliProgramTest, AKilledImportLeavesAWholeFileWithTheCitiesReportedAdded) {
  std::vector<std::string> names;
  const std::string input = manyCities(80, &names);
  nominatim_.delay = std::chrono::milliseconds(60);
  auto child = start({"import", "-"}, input);
  // The first batch is written after two seconds; then the process dies mid-batch.
  std::vector<std::string> reported;
  // The first line shows the first batch was written; `seen` is how many queries had been made by
  // then.
  std::optional<std::string> first = child->ReadLine(kWait);
  ASSERT_TRUE(first.has_value());
  const std::size_t seen = nominatim_.queries().size();
  // Waits for five more queries so the kill lands while the next batch is being geocoded, not
  // between batches.
  while (nominatim_.queries().size() < seen + 5) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  child->Signal(SIGKILL);
  Outcome r = finish(*child);
  // The line read before finish() is put back so `r.out` holds every city the program reported.
  r.out.insert(r.out.begin(), *first);
  // ChildProcess reports a death by signal as the negative signal number, unlike SIGINT above,
  // which the program handles and turns into 130.
  EXPECT_EQ(r.status, -SIGKILL);
  EXPECT_LT(r.out.size(), 80u);
  // The file still parses and holds exactly the reported cities: the batch cut off by the kill is
  // absent as a whole, and no earlier batch is lost.
  EXPECT_THAT(listed(), ElementsAreArray(labelsOf(r.out)));
}

TEST_F(CliProgramTest, RestoreSwapsFileAndBackupSoTwiceGivesBackTheSameBytes) {
  // No backup yet: restore refuses with status 1 and names the backup file it looked for.
  Outcome none = run({"restore"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "Erro ao restaurar: nao ha copia de seguranca (Quorvane.xml.bak)\n");

  ASSERT_EQ(run({"add", "SP", "Campinas"}).status, 0);
  const std::string first = params();
  ASSERT_EQ(run({"add", "SC", "Itajai"}).status, 0);
  const std::string second = params();

  // Restore swaps the two files: the file goes back to the first add and the backup takes the
  // second add's version.
  Outcome undo = run({"restore"});
  EXPECT_EQ(undo.status, 0) << undo.err;
  EXPECT_THAT(undo.out,
              ElementsAre("Versao anterior de Quorvane.xml restaurada (repita o comando para "
                          "refazer)."));
  EXPECT_EQ(params(), first);
  EXPECT_EQ(backup(), second);
  // A second restore swaps them again, so the same bytes come back as a redo.
  Outcome redo = run({"restore"});
  EXPECT_EQ(redo.status, 0);
  EXPECT_EQ(params(), second);
  EXPECT_EQ(backup(), first);

  // A backup that is not a whole dataset fails to parse, and both files are left exactly as they
  // were.
  WriteFile(dir_.file("Quorvane.xml.bak"), "<NewDataSet><Table>");
  Outcome broken = run({"restore"});
  EXPECT_EQ(broken.status, 1);
  EXPECT_THAT(broken.err, StartsWith("Erro ao restaurar Quorvane.xml: xmlrepo: restore: parse "
                                     "Quorvane.xml.bak: "));
  EXPECT_EQ(params(), second);
  EXPECT_EQ(backup(), "<NewDataSet><Table>");
  EXPECT_THAT(log(), HasSubstr(" Restaurando Quorvane.xml a partir de Quorvane.xml.bak...\n"));
}

// The slip of "Apagar tudo" followed by another change, which the one backup cannot undo: the
// history holds every version, `restore N` brings one back and is itself undone by `restore`.
TEST_F(CliProgramTest, HistoryListsEveryVersionAndRestoreNBringsOneBack) {
  // With no stored version, history exits 0 with nothing on standard output and the notice on
  // standard error.
  Outcome none = run({"history"});
  EXPECT_EQ(none.status, 0);
  EXPECT_THAT(none.out, IsEmpty());
  EXPECT_THAT(none.err, HasSubstr("Nenhuma versao guardada de Quorvane.xml"));

  const std::string three =
      ParamsDataset(cloudRow("CAMPINAS", "SP", "campinas-sp") +
                    cloudRow("ITAJAI", "SC", "itajai-sc") + cloudRow("SANTOS", "SP", "santos-sp"));
  WriteFile(dir_.file("Quorvane.xml"), three);
  // remove-all --yes and then add make the two versions 1 and 2 that the history lists.
  ASSERT_EQ(run({"remove-all", "--yes"}).status, 0);
  ASSERT_EQ(run({"add", "SP", "Guaruja"}).status, 0);
  const std::string afterAdd = params();

  Outcome listed = run({"history"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  ASSERT_EQ(listed.out.size(), 2u);
  // Newest first: number, local time, operation, rows before -> after, +added -removed.
  EXPECT_THAT(
      listed.out[0],
      ::testing::MatchesRegex(R"( +2  [0-9]{4}-[0-9]{2}-[0-9]{2} [0-9:]{8}  add +0 -> 1 +\+1 -0)"));
  EXPECT_THAT(listed.out[1], ::testing::MatchesRegex(R"( +1  .{19}  remove-all +3 -> 0 +\+0 -3)"));
  // Each history line fits an 80-column terminal.
  for (const std::string& line : listed.out) EXPECT_LE(line.size(), 80u) << line;

  Outcome json = run({"history", "--json"});
  ASSERT_EQ(json.status, 0);
  ASSERT_EQ(json.out.size(), 1u);
  // --json prints one array on one line, newest first, so versions[1] is version 1, the remove-all
  // from 3 rows down to 0.
  const auto versions = nlohmann::json::parse(json.out[0]);
  ASSERT_EQ(versions.size(), 2u);
  EXPECT_EQ(versions[1]["version"], 1);
  EXPECT_EQ(versions[1]["operation"], "remove-all");
  EXPECT_EQ(versions[1]["rowsBefore"], 3);
  EXPECT_EQ(versions[1]["removed"], 3);

  // Restoring version 1 brings back the three rows; the backup takes the file it replaced, the one
  // after the add.
  Outcome back = run({"restore", "1"});
  EXPECT_EQ(back.status, 0) << back.err;
  EXPECT_THAT(back.out, ElementsAre(HasSubstr("Versao 1 de Quorvane.xml restaurada")));
  EXPECT_EQ(params(), three);
  EXPECT_EQ(backup(), afterAdd);
  // Itself a change: on top of the history, and undone by a plain restore.
  EXPECT_THAT(run({"history"}).out.front(), HasSubstr("restore"));
  ASSERT_EQ(run({"restore"}).status, 0);
  EXPECT_EQ(params(), afterAdd);

  // A number the history lacks fails with status 1; a word that is not a number is a usage error
  // with status 2, and neither one touches the file.
  Outcome missing = run({"restore", "99"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_THAT(missing.err, HasSubstr("nao tem a versao 99"));
  Outcome wrong = run({"restore", "um"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(params(), afterAdd);
}

TEST_F(CliProgramTest, RemoveAllRefusesWithoutYesAndChangesNothing) {
  const std::string file = ParamsDataset(cloudRow("SANTOS", "SP", "santos-sp"));
  WriteFile(dir_.file("Quorvane.xml"), file);

  // Without --yes nothing starts: status 2, no write, no backup and no log file.
  Outcome refused = run({"remove-all"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_THAT(refused.out, IsEmpty());
  EXPECT_THAT(refused.err, HasSubstr("confirme com --yes"));
  EXPECT_EQ(params(), file);
  EXPECT_EQ(backup(), "(none)");
  EXPECT_EQ(log(), "");

  // --yes is a flag: any value given to it, even one that reads as no, is a usage error rather
  // than a refusal.
  for (const char* value : {"--yes=no", "--yes=false", "--yes=0"}) {
    Outcome withValue = run({"remove-all", value});
    EXPECT_EQ(withValue.status, 2) << value;
    EXPECT_THAT(withValue.err, HasSubstr("--yes nao aceita valor"));
    EXPECT_EQ(params(), file);
  }

  Outcome done = run({"remove-all", "--yes"});
  EXPECT_EQ(done.status, 0);
  EXPECT_THAT(done.out, ElementsAre("Todas as cidades foram removidas."));
  EXPECT_EQ(params(), ParamsDataset(""));
  EXPECT_EQ(backup(), file);
}

TEST_F(CliProgramTest, RemoveTakesOnlyTheRowWhoseLabelIsExactlyTheOneGiven) {
  const std::string bomJesus =
      table("BOM JESUS - RS - CLOUD - TESTE",
            std::string(domain::kCloudBaseURL) + "/bom-jesus-rs-teste", "Teste", "CLOUD");
  const std::string santos = cloudRow("SANTOS", "SP", "santos-sp");
  const std::string file = ParamsDataset(bomJesus + santos);
  WriteFile(dir_.file("Quorvane.xml"), file);
  // Each refusal leaves the file and the absent backup untouched: a near label is not taken; when
  // it differs from a row only in case and blanks, the error names that row.
  static const struct {
    std::vector<std::string> args;
    int status;
    const char* err;
  } kRefused[] = {
      {{"remove", "qualquer coisa"},
       1,
       "Erro ao remover \"qualquer coisa\": nenhuma linha tem esse rotulo (mirvale list mostra os "
       "rotulos)\n"},
      // Same city part and environment as the row, another UF and deploy type.
      {{"remove", "BOM JESUS - SC - ONPREMISE - TESTE"},
       1,
       "Erro ao remover \"BOM JESUS - SC - ONPREMISE - TESTE\": nenhuma linha tem esse rotulo "
       "(mirvale list mostra os rotulos)\n"},
      // Only case and blanks differ: the row is named.
      {{"remove", "santos-sp -  cloud"},
       1,
       "Erro ao remover \"santos-sp -  cloud\": nenhuma linha tem esse rotulo (você quis dizer "
       "\"SANTOS - SP - CLOUD\"?)\n"},
      {{"remove"}, 2, "mirvale remove: falta o argumento ROTULO\nVeja: mirvale remove --help\n"},
  };
  for (const auto& c : kRefused) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_THAT(r.out, IsEmpty());
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(params(), file);
    EXPECT_EQ(backup(), "(none)");
  }
  // A label the shell split into words is joined with single spaces before it is matched.
  Outcome removed = run({"remove", "BOM", "JESUS", "-", "RS", "-", "CLOUD", "-", "TESTE"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_THAT(removed.out, ElementsAre("Cidade 'BOM JESUS - RS - CLOUD - TESTE' removida."));
  EXPECT_EQ(params(), ParamsDataset(santos));
  EXPECT_THAT(log(), HasSubstr(" Cidade BOM JESUS (TESTE) removida.\n"));
}

TEST_F(CliProgramTest, AddTrimsItsWordsAndAnswersMistakesHelpfully) {
  static const struct {
    std::vector<std::string> args;
    int status;
    std::vector<std::string> out;
    const char* errStart;
  } kCases[] = {
      {{"add", " sp ", " Campinas\t"}, 0, {"Cidade Campinas/sp adicionada."}, ""},
      {{"add", "XX", "Nada"}, 1, {}, "UF desconhecida: XX (mirvale ufs lista as UFs)\n"},
      {{"add", "SP", "Sao Pualo"},
       1,
       {},
       "Erro ao adicionar Sao Pualo/SP: app: cidade nao encontrada no catalogo: Sao Pualo/SP\n"
       "Cidades parecidas: SAO PAULO"},
      {{"add", "SP", "mogi", "mirin"},
       1,
       {},
       "Erro ao adicionar mogi mirin/SP: app: cidade nao encontrada no catalogo: mogi mirin/SP\n"
       "Cidades parecidas: MOGI MIRIM"},
      {{"add", "RS", "Goiania"},
       1,
       {},
       "Erro ao adicionar Goiania/RS: app: cidade nao encontrada no catalogo: Goiania/RS\n"
       "Cidades parecidas em outras UFs: GOIANIA/GO"},
      {{"add", " ", "Campinas"}, 2, {}, "mirvale add: UF vazia\nVeja: mirvale add --help\n"},
      {{"add", "SP", "Cam\x1b[2Kpinas"},
       2,
       {},
       "mirvale add: caractere nao permitido em \"Cam\\x1b[2Kpinas\"\nVeja: mirvale add --help\n"},
      {{"cities", "S\x1b[1AP"},
       1,
       {},
       "UF desconhecida: \"S\\x1b[1AP\" (mirvale ufs lista as UFs)\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Outcome r = run(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_THAT(r.err, StartsWith(c.errStart));
  }
  // Only the first case reaches the geocoder: an unknown UF, a city the catalogue lacks, a blank
  // UF and control characters are each refused before any query.
  EXPECT_THAT(nominatim_.queries(), ElementsAre("CAMPINAS sp"));
  EXPECT_THAT(listed(), ElementsAre("CAMPINAS - SP - CLOUD"));
}

TEST_F(CliProgramTest, ListPrintsOneJsonArrayOrOneObjectALineAndFailsWhenItCannotWrite) {
  Outcome empty = run({"list", "--json"});
  EXPECT_EQ(empty.status, 0);
  EXPECT_THAT(empty.out, ElementsAre("[]"));
  EXPECT_THAT(run({"list", "--jsonl"}).out, IsEmpty());
  // --json and --jsonl together are a usage error with status 2.
  Outcome both = run({"list", "--json", "--jsonl"});
  EXPECT_EQ(both.status, 2);
  EXPECT_THAT(both.err, StartsWith("mirvale list: use --json ou --jsonl, nao os dois\n"));

  WriteFile(dir_.file("Quorvane.xml"), ParamsDataset(cloudRow("SANTOS", "SP", "santos-sp")));
  // On /dev/full every write fails with no space left; each command says so and exits 1 instead of
  // 0. exec makes the status the program's own, not the shell's.
  for (const char* args : {"list", "list --json", "ufs", "search santos"}) {
    SCOPED_TRACE(args);
    ChildProcess full(
        "/bin/sh",
        {"-c", std::string("exec \"$0\" ") + args + " >/dev/full 2>stderr.txt", MIRVALE_PROGRAM},
        dir_.path(), env());
    EXPECT_EQ(full.Wait(kWait), 1);
    EXPECT_EQ(ReadFile(dir_.file("stderr.txt")).value_or(""),
              "Erro ao escrever na saida padrao: sem espaco livre no disco\n");
  }
}

// An import file as a spreadsheet saved it, from testdata/.
std::string fixture(const std::string& name) {
  // value() throws when the fixture cannot be read, so a missing testdata file fails the test.
  return ReadFile(std::string(MIRVALE_CLI_TESTDATA) + "/" + name).value();
}

TEST_F(CliProgramTest, ImportReadsSpreadsheetsAsTheySaveThem) {
  static const struct {
    const char* file;
    std::vector<std::string> out;
    const char* notice;  // the one line about the encoding, if any
  } kCases[] = {
      {"excel-windows-1252.csv",
       {"Cidade São Paulo/SP adicionada.", "Cidade Goiânia/GO adicionada."},
       "Aviso: excel-windows-1252.csv nao esta em UTF-8; lido como Windows-1252.\n"},
      {"excel-utf8-bom.csv", {"Cidade Florianópolis/SC adicionada."}, ""},
      {"excel-utf16le.csv",
       {"Cidade Maringá/PR adicionada."},
       "Aviso: excel-utf16le.csv nao esta em UTF-8; lido como UTF-16LE.\n"},
      {"libreoffice-quoted.csv", {"Cidade Belo Horizonte/MG adicionada."}, ""},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.file);
    WriteFile(dir_.file(c.file), fixture(c.file));
    Outcome r = run({"import", c.file});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
    // The encoding notice, when there is one, comes before the first progress line; the UTF-8 file
    // with a byte-order mark and the quoted file give none.
    EXPECT_THAT(r.err, StartsWith(std::string(c.notice) + "[1/"));
    EXPECT_THAT(r.err, Not(HasSubstr("invalida(s)\n")));
    EXPECT_THAT(r.err, HasSubstr(" 0 linha(s) invalida(s), "));
  }
  // GOIANIA comes out ONPREMISE and Demo because its fixture row names them; the others take the
  // defaults CLOUD and Default.
  EXPECT_THAT(listed(), ElementsAre("BELO HORIZONTE - MG - CLOUD", "FLORIANOPOLIS - SC - CLOUD",
                                    "GOIANIA - GO - ONPREMISE - DEMO", "MARINGA - PR - CLOUD",
                                    "SAO PAULO - SP - CLOUD"));
}

TEST_F(CliProgramTest, ImportDryRunQuietRepeatsAndHostileInput) {
  const std::string file = ParamsDataset(cloudRow("SANTOS", "SP", "santos-sp"));
  WriteFile(dir_.file("Quorvane.xml"), file);
  const std::string input = "SP;Campinas\nSP;Santos\nSP;Campinas\nSP;Campinas\nXX;Nada\n";

  // --dry-run says "seria adicionada", asks the geocoder nothing and writes nothing. Of the three
  // Campinas lines, one counts as added and the other two as repeated lines.
  Outcome dry = run({"import", "--dry-run", "-"}, input);
  EXPECT_EQ(dry.status, 1);
  EXPECT_THAT(dry.out, ElementsAre("Cidade Campinas/SP seria adicionada."));
  EXPECT_THAT(dry.err, HasSubstr("-:5: UF desconhecida: XX (mirvale ufs lista as UFs)\n"));
  EXPECT_THAT(dry.err, HasSubstr("Resumo da simulacao (nada foi gravado): 1 seria adicionada, 1 "
                                 "ja presente(s), 1 fora do catalogo, 0 com falha, 0 linha(s) "
                                 "invalida(s), 2 linha(s) repetida(s).\n"));
  EXPECT_THAT(dry.err, Not(HasSubstr(" adicionada(s)")));
  EXPECT_THAT(nominatim_.queries(), IsEmpty());
  EXPECT_EQ(params(), file);
  EXPECT_EQ(backup(), "(none)");

  // --quiet prints nothing to standard output and no progress lines, but still the errors, the
  // warnings, the summary and the restore hint.
  Outcome quiet = run({"import", "--quiet", "-"}, input);
  EXPECT_EQ(quiet.status, 1);
  EXPECT_THAT(quiet.out, IsEmpty());
  EXPECT_THAT(SplitLines(quiet.err),
              ElementsAre("-:5: UF desconhecida: XX (mirvale ufs lista as UFs)",
                          "-:1: Aviso: coordenadas de CAMPINAS/SP a 81 km da sede municipal.",
                          "Resumo: 1 adicionada(s), 1 ja presente(s), 1 fora do catalogo, 0 com "
                          "falha, 0 linha(s) invalida(s), 1 aviso(s) de coordenadas, 2 linha(s) "
                          "repetida(s).",
                          "mirvale restore desfaz esta importacao."));
  // Repeated lines cost one check: one query, and the log's lines of one add.
  EXPECT_THAT(nominatim_.queries(), ElementsAre("CAMPINAS SP"));
  const std::string text = log();
  std::size_t validations = 0;
  // Counts every occurrence by searching again from one past the last match; a single one shows
  // that the repeated lines were validated only once.
  for (std::size_t at = 0;
       (at = text.find("Validando cidade Campinas/SP", at)) != std::string::npos; ++at) {
    ++validations;
  }
  EXPECT_EQ(validations, 1u);

  // Terminal control sequences in a field reach neither the terminal nor the log raw.
  Outcome hostile = run({"import", "-"}, "SP;\x1b[1A\x1b[2KSantos\nSP;Ita\x1b]0;x\x07pe\n");
  EXPECT_EQ(hostile.status, 1);
  EXPECT_THAT(hostile.err,
              HasSubstr("-:1: caractere nao permitido em \"\\x1b[1A\\x1b[2KSantos\"\n"));
  EXPECT_THAT(hostile.err + log(), Not(HasSubstr("\x1b")));
  EXPECT_THAT(hostile.err + log(), Not(HasSubstr("\x07")));
}

// A file name is outside text too. (Windows allows no control character in a file name.)
TEST_F(CliProgramTest, AFileNameWithControlCharactersIsQuoted) {
  // The file name goes through the same quoting as a field when it prefixes an error line.
  const std::string oddName = "lista\x1b[2K.csv";
  WriteFile(dir_.file(oddName), "SP;Campinas;nuvem\n");
  Outcome named = run({"import", oddName});
  EXPECT_EQ(named.status, 1);
  EXPECT_THAT(named.err, StartsWith("\"lista\\x1b[2K.csv\":1: tipo de implantacao invalido"));
}

TEST_F(CliProgramTest, ImportRefusesInputOverSixteenMebibytesBeforeReadingIt) {
  // 16 MiB plus one byte: (16 << 20) + 1 = 16,777,217 bytes, the smallest size refused.
  const std::size_t over = (std::size_t{16} << 20) + 1;
  {
    // A sparse file: refused by its size, so its bytes are never read.
    std::FILE* f = std::fopen(dir_.file("huge.csv").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // ftruncate makes the file that large without writing its bytes, so only its size can cause
    // the refusal.
    ASSERT_EQ(::ftruncate(fileno(f), static_cast<off_t>(over)), 0);
    std::fclose(f);
  }
  Outcome file = run({"import", "huge.csv"});
  EXPECT_EQ(file.status, 1);
  EXPECT_EQ(file.err, "Erro ao ler huge.csv: maior que 16 MiB; divida o arquivo\n");

  std::string lines;
  while (lines.size() < over) lines += "SP;Campinas\n";
  Outcome piped = run({"import", "-"}, lines);
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.err, "Erro ao ler a entrada padrao: maior que 16 MiB; divida o arquivo\n");
  // No log file: both refusals come before start-up.
  EXPECT_EQ(log(), "");
}

// Labels of a file written by another program may hold a line feed (&#10;), a C1 control
// (U+009B, a terminal's CSI) or a right-to-left override: every output shows them quoted (plain)
// or escaped (JSON), a row stays one line, and the quoted label `list` shows removes the row.
TEST_F(CliProgramTest, LabelsFromTheFileReachNoOutputRaw) {
  // "0;0" is far from every seat, so check flags all three rows and each label shows in check's
  // output as well as list's.
  const std::string far = "0;0";  // outside Brazil: `check` flags every row
  WriteFile(dir_.file("Quorvane.xml"),
            ParamsDataset(ParamsTable("A&#10;B - SP - CLOUD", "u1", far, "Default", "CLOUD") +
                          ParamsTable("C\xC2\x9B"
                                      "31m - SP - CLOUD",
                                      "u2", far, "Default", "CLOUD") +
                          ParamsTable("D&#x202E;E - SP - CLOUD", "u3", far, "Default", "CLOUD")));
  // Each case expects the three labels as substrings of its output: quoted for plain output,
  // escaped inside the JSON string otherwise.
  static const struct {
    std::vector<std::string> args;
    std::vector<std::string> want;  // substrings, one for each row
  } cases[] = {
      {{"list"},
       {R"("A\nB - SP - CLOUD")", R"("C\u009b31m - SP - CLOUD")", R"("D\u202eE - SP - CLOUD")"}},
      {{"list", "--json"},
       {R"("label":"A\nB - SP - CLOUD")", R"("label":"C\u009b31m - SP - CLOUD")",
        R"("label":"D\u202eE - SP - CLOUD")"}},
      {{"list", "--jsonl"},
       {R"("label":"A\nB - SP - CLOUD")", R"("label":"C\u009b31m - SP - CLOUD")",
        R"("label":"D\u202eE - SP - CLOUD")"}},
      {{"check"},
       {R"("A\nB - SP - CLOUD": )", R"("C\u009b31m - SP - CLOUD": )",
        R"("D\u202eE - SP - CLOUD": )"}},
      {{"check", "--json"},
       {R"("label": "A\nB - SP - CLOUD")", R"("label": "C\u009b31m - SP - CLOUD")",
        R"("label": "D\u202eE - SP - CLOUD")"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    Outcome r = run(c.args);
    std::string out;
    for (const std::string& line : r.out) out += line + "\n";
    for (const std::string& want : c.want) EXPECT_THAT(out, HasSubstr(want));
    // None of the three raw byte sequences may reach standard output or standard error.
    for (const char* raw : {"\x1b", "\xC2\x9B", "\xE2\x80\xAE"})
      EXPECT_THAT(out + r.err, Not(HasSubstr(raw)));
    // Only the plain outputs and --jsonl are one line per row; check --json is printed over many
    // lines.
    if (c.args.size() == 1) {
      EXPECT_EQ(r.out.size(), 3u) << out;  // one line a row
    }
  }

  // The label in the form list shows it, quotes included, is taken back to the row with the line
  // feed.
  Outcome removed = run({"remove", R"("A\nB - SP - CLOUD")"});
  EXPECT_EQ(removed.status, 0) << removed.err;
  EXPECT_THAT(removed.out, ElementsAre(R"(Cidade '"A\nB - SP - CLOUD"' removida.)"));
  EXPECT_THAT(listed(), ElementsAre(R"("C\u009b31m - SP - CLOUD")", R"("D\u202eE - SP - CLOUD")"));
  // The log names the removed city in the same quoted form.
  EXPECT_THAT(log(), HasSubstr(R"( Cidade "A\nB" (Default) removida.)"));
  EXPECT_THAT(log(), Not(HasSubstr("\xC2\x9B")));
}

// The attack of a planted mirvale.log link and a .env value with a line feed: the log is not
// written through the link, and the value reaches no output as a line of its own.
TEST_F(CliProgramTest, APlantedLogLinkAndALineFeedInDotenvWriteNothingThrough) {
  // mirvale.log is a symbolic link to another file, so a log written through it would change that
  // file.
  WriteFile(dir_.file("authorized_keys"), "ssh-ed25519 AAAA dono\n");
  std::filesystem::create_symlink(dir_.file("authorized_keys"), dir_.file("mirvale.log"));
  static const struct {
    const char* dotenv;
    const char* shown;  // how the value shows on standard error, where the entries go
  } cases[] = {
      {"QUORVANE_XML_PATH=\"q.xml\\nssh-ed25519 AAAA intruso\"\n",
       R"(Repositorio XML: "q.xml\nssh-ed25519 AAAA intruso")"},
      {"MIRVALE_NOMINATIM_URL=\"http://127.0.0.1:9/search?key=segredo\\nssh-ed25519 AAAA intruso\"\n",
       "Geocodificador: nominatim (http://127.0.0.1:9/search?key=)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dotenv);
    WriteFile(dir_.file(".env"), c.dotenv);
    auto vars = env();
    // Unset here so the value read from .env is the one the program uses.
    vars["MIRVALE_NOMINATIM_URL"] = std::nullopt;
    ChildProcess child("/bin/sh", {"-c", "exec \"$0\" list 2>stderr.txt", MIRVALE_PROGRAM},
                       dir_.path(), vars);
    while (child.ReadLine(kWait)) {
    }
    EXPECT_EQ(child.Wait(kWait), 0);
    const std::string err = ReadFile(dir_.file("stderr.txt")).value_or("");
    EXPECT_THAT(err, HasSubstr("nao foi possivel abrir arquivo de log: open mirvale.log: "
                               "symbolic link refused\n"));
    EXPECT_THAT(err, HasSubstr(c.shown));
    EXPECT_THAT(err, Not(HasSubstr("\nssh-ed25519")));
    EXPECT_THAT(err, Not(HasSubstr("segredo")));
    // The file the link points to keeps its bytes: the log was refused, not written through.
    EXPECT_EQ(ReadFile(dir_.file("authorized_keys")), "ssh-ed25519 AAAA dono\n");
  }
}

// A FIFO planted as mirvale.log or .env hangs nothing: the log goes to standard error, the
// configuration is an error with status 1.
TEST_F(CliProgramTest, APlantedFifoHangsNoStart) {
  // Opening a FIFO for reading waits for a writer; refusing anything but a regular file keeps
  // start-up from waiting. The log then goes to standard error and list still exits 0.
  ASSERT_EQ(::mkfifo(dir_.file("mirvale.log").c_str(), 0600), 0);
  Outcome logFifo = run({"list"});
  EXPECT_EQ(logFifo.status, 0);
  EXPECT_THAT(logFifo.err, HasSubstr("nao foi possivel abrir arquivo de log: open mirvale.log: "
                                     "not a regular file\n"));
  std::filesystem::remove(dir_.file("mirvale.log"));

  // A FIFO as .env is a configuration error: status 1 and the reason on standard error.
  ASSERT_EQ(::mkfifo(dir_.file(".env").c_str(), 0600), 0);
  Outcome envFifo = run({"list"});
  EXPECT_EQ(envFifo.status, 1);
  EXPECT_EQ(envFifo.err,
            "mirvale: erro ao carregar .env: carregando .env (obrigatorio): open "
            ".env: not a regular file\n");
}

// An import's bad lines: the first hundred each with its reason, the rest counted; a field far
// longer than any name is a bad line (never normalised or geocoded); CR alone ends a line, as
// in old Mac files.
TEST_F(CliProgramTest, ImportBoundsItsErrorsAndReadsEveryLineEnd) {
  std::string input;
  // 150 lines with an unknown deploy type and one line whose field is 1 MiB long make 151 bad
  // lines.
  for (int i = 0; i < 150; ++i) input += "SP;Campinas;TIPO" + std::to_string(i) + "\n";
  input += "SP;" + std::string(1 << 20, 'x') + "\n";
  Outcome bad = run({"import", "--dry-run", "-"}, input);
  EXPECT_EQ(bad.status, 1);
  const std::vector<std::string> lines = SplitLines(bad.err);
  // 100 lines with reasons, one line counting the rest (151 - 100 = 51) and the summary: 102
  // lines.
  ASSERT_EQ(lines.size(), 102u) << bad.err;
  EXPECT_THAT(lines[0], StartsWith("-:1: tipo de implantacao invalido \"TIPO0\""));
  EXPECT_THAT(lines[99], StartsWith("-:100: tipo de implantacao invalido \"TIPO99\""));
  EXPECT_EQ(lines[100], "-: mais 51 linha(s) invalida(s), nao mostrada(s).");
  EXPECT_THAT(lines[101], HasSubstr(" 151 linha(s) invalida(s)"));

  Outcome longField = run({"import", "--dry-run", "-"}, "SP;" + std::string(1 << 20, 'x') + "\n");
  // The long field's length, 1 << 20 = 1,048,576 bytes, is given, and only its first 80 characters
  // are shown.
  EXPECT_THAT(longField.err, StartsWith("-:1: campo com 1048576 bytes (o maximo e 200): \"" +
                                        std::string(80, 'x') + "\"...\n"));

  // CR alone, CR LF and a last line with no line end each end a line; the "UF;Cidade" header is
  // not taken as a city.
  Outcome mac =
      run({"import", "--dry-run", "-"}, "UF;Cidade\rSP;Campinas\rRJ;Niteroi\r\nGO;Goiania");
  EXPECT_EQ(mac.status, 0) << mac.err;
  EXPECT_THAT(mac.out, ElementsAre("Cidade Campinas/SP seria adicionada.",
                                   "Cidade Niteroi/RJ seria adicionada.",
                                   "Cidade Goiania/GO seria adicionada."));
}

TEST_F(CliProgramTest, CatalogueCommandsReadOnlyTheBuiltInCatalogue) {
  Outcome ufs = run({"ufs"});
  EXPECT_EQ(ufs.status, 0);
  // All 27 UFs, in catalogue order from RO to DF.
  ASSERT_EQ(ufs.out.size(), 27u);
  EXPECT_EQ(ufs.out.front(), "RO");
  EXPECT_EQ(ufs.out.back(), "DF");
  EXPECT_THAT(run({"cities", "df"}).out, ElementsAre("BRASILIA"));
  Outcome unknown = run({"cities", "XX"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "UF desconhecida: XX (mirvale ufs lista as UFs)\n");
  // The words are joined into one query; at least 50 names contain it.
  Outcome found = run({"search", "sao", "jose"});
  EXPECT_EQ(found.status, 0);
  ASSERT_GE(found.out.size(), 50u);
  EXPECT_THAT(std::vector<std::string>(found.out.begin(), found.out.begin() + 3),
              ElementsAre("SAO JOSE/SC", "SAO JOSE DE UBA/RJ", "SAO JOSE DO SUL/RS"));
  // A name of several UFs: one line each, in catalogue order, and no line twice.
  Outcome bomJesus = run({"search", "bom", "jesus"});
  ASSERT_GE(bomJesus.out.size(), 5u);
  EXPECT_THAT(
      std::vector<std::string>(bomJesus.out.begin(), bomJesus.out.begin() + 5),
      ElementsAre("BOM JESUS/PI", "BOM JESUS/RN", "BOM JESUS/PB", "BOM JESUS/SC", "BOM JESUS/RS"));
  std::vector<std::string> lines = bomJesus.out;
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end());
  // Typed in lower case, the start of a long name finds it first.
  EXPECT_EQ(run({"search", "rio", "de", "jan"}).out.at(0), "RIO DE JANEIRO/RJ");
  // A query that matches nothing is not an error: status 0 is not checked here, only that nothing
  // is printed.
  EXPECT_THAT(run({"search", "9"}).out, IsEmpty());
  for (const std::vector<std::string>& blank :
       {std::vector<std::string>{"search", ""}, {"search", " ", "\t"}}) {
    Outcome r = run(blank);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "mirvale search: texto da busca vazio\nVeja: mirvale search --help\n");
  }
  // No start-up: no log file, and a broken .env does not matter.
  WriteFile(dir_.file(".env"), "LINHA SEM SEPARADOR\n");
  EXPECT_EQ(run({"ufs"}).status, 0);
  EXPECT_EQ(log(), "");
}

TEST_F(CliProgramTest, AConfigurationErrorEndsWithStatusOneAsForTheWindow) {
  // The first .env line has no separator; the run stops with status 1 and the log says why.
  WriteFile(dir_.file(".env"), "LINHA SEM SEPARADOR\nQUORVANE_XML_PATH=x.xml\n");
  Outcome r = run({"list"});
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(log(), HasSubstr(" erro ao carregar .env: carregando .env (obrigatorio): "));
}

TEST_F(CliProgramTest, TheGeocoderSettingHoldsAsForTheWindow) {
  // With the built-in coordinates no query reaches the geocoder, yet the row is written.
  WriteFile(dir_.file(".env"), "MIRVALE_GEOCODER=builtin\n");
  Outcome added = run({"add", "DF", "Brasilia"});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_THAT(nominatim_.queries(), IsEmpty());
  EXPECT_THAT(params(), HasSubstr("<Cidade>BRASILIA - DF - CLOUD</Cidade>"));
  EXPECT_THAT(log(), HasSubstr(" Geocodificador: builtin (coordenadas embutidas, sem rede)\n"));

  // An unknown geocoder name is a configuration error even for list, which geocodes nothing.
  WriteFile(dir_.file(".env"), "MIRVALE_GEOCODER=google\n");
  Outcome refused = run({"list"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_THAT(log(), HasSubstr(" erro de configuracao: geocode: geocodificador desconhecido "
                               "\"google\" em MIRVALE_GEOCODER (use nominatim ou builtin)\n"));
}

TEST_F(CliProgramTest, PacingStaysOnForAGeocoderThatIsNotThisMachine) {
  std::map<std::string, std::optional<std::string>> vars = env();
  // An address that is not local: list makes no query, but the log shows that pacing stays on.
  vars["MIRVALE_NOMINATIM_URL"] = "https://geocoder.example/search";
  ChildProcess child(MIRVALE_PROGRAM, {"list"}, dir_.path(), vars);
  EXPECT_EQ(child.Wait(kWait), 0);
  EXPECT_THAT(log(), HasSubstr(" MIRVALE_GEOCODER_PACING=off ignorado: o geocodificador nao e "
                               "local\n"));
  EXPECT_THAT(log(), Not(HasSubstr("Espacamento das consultas desligado")));
}

// The file identifies a row by city and environment alone, so Bom Jesus/RS in Default collides
// with the PI row's key BOM JESUS/Default.
TEST_F(CliProgramTest, ANamesakeOfAnotherUFIsRefusedSayingWhichRowHoldsTheKey) {
  const std::string file = ParamsDataset(cloudRow("BOM JESUS", "PI", "bom-jesus-pi"));
  const std::string refusal =
      "Erro ao adicionar Bom Jesus/RS: a linha BOM JESUS - PI - CLOUD já usa a chave BOM "
      "JESUS/Default (o arquivo identifica uma linha por cidade e ambiente)";
  static const struct {
    std::vector<std::string> args;
    const char* input;
    const char* want;  // a line of standard error
  } kCases[] = {
      {{"add", "RS", "Bom Jesus"}, "", ""},
      {{"import", "-"}, "RS;Bom Jesus\nPI;Bom Jesus\n", "-:1: "},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.args[0]);
    WriteFile(dir_.file("Quorvane.xml"), file);
    Outcome r = run(c.args, c.input);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, IsEmpty());
    EXPECT_THAT(SplitLines(r.err), ::testing::Contains(c.want + refusal));
    EXPECT_EQ(params(), file);
  }
  // The import counts the namesake apart from the true repeat (PI's own row).
  Outcome again = run({"import", "--quiet", "-"}, "RS;Bom Jesus\nPI;Bom Jesus\n");
  EXPECT_THAT(again.err, HasSubstr("Resumo: 0 adicionada(s), 1 ja presente(s), 1 recusada(s) por "
                                   "homonimo de outra UF no mesmo ambiente, 0 fora do catalogo, "));
  // Neither refusal costs a geocoder query.
  EXPECT_THAT(nominatim_.queries(), IsEmpty());
}

TEST_F(CliProgramTest, ImportNamesAnUnknownUFAndSuggestsCitiesAsAddDoes) {
  // ZZ is refused as an unknown UF, and Campinss gets the same error and suggestions as add would
  // give; the two good lines count as "seriam adicionadas".
  Outcome r =
      run({"import", "--dry-run", "-"}, "ZZ;Campinas\nSP;Campinss\nSP;Santos\nSP;Sorocaba\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_THAT(r.out, ElementsAre("Cidade Santos/SP seria adicionada.",
                                 "Cidade Sorocaba/SP seria adicionada."));
  const std::vector<std::string> err = SplitLines(r.err);
  EXPECT_THAT(err, ::testing::Contains("-:1: UF desconhecida: ZZ (mirvale ufs lista as UFs)"));
  EXPECT_THAT(err, ::testing::Contains("-:2: Erro ao adicionar Campinss/SP: app: cidade nao "
                                       "encontrada no catalogo: Campinss/SP"));
  EXPECT_THAT(err, ::testing::Contains(StartsWith("-:2: Cidades parecidas: CAMPINAS")));
  EXPECT_THAT(r.err, HasSubstr("(nada foi gravado): 2 seriam adicionadas, "));
}

// A loopback address nothing listens on: connections are refused, as without a network.
std::string refusedURL() {
  // Binding to port 0 lets the system pick a free port, getsockname reads which one, and closing
  // the socket without listen leaves that port refusing connections.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), len), 0);
  EXPECT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  ::close(fd);  // bound, never listened: the port is free and refuses
  return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/search";
}

TEST_F(CliProgramTest, WithoutTheGeocoderAnImportStopsAskingAndNamesTheBuiltInCoordinates) {
  std::map<std::string, std::optional<std::string>> vars = env();
  vars["MIRVALE_NOMINATIM_URL"] = refusedURL();
  const std::string hint = "para trabalhar sem rede: MIRVALE_GEOCODER=builtin)";
  // Three good lines: only the first is sent to the geocoder; once it gets no answer, the next two
  // fail without a query.
  WriteFile(dir_.file("stdin.txt"), "SP;Campinas\nSP;Santos\nSP;Sorocaba\n");
  ChildProcess child(
      "/bin/sh", {"-c", "exec \"$0\" import --quiet - <stdin.txt 2>stderr.txt", MIRVALE_PROGRAM},
      dir_.path(), vars);
  Outcome r = finish(child);
  EXPECT_EQ(r.status, 1);
  const std::vector<std::string> err = SplitLines(r.err);
  // Five lines: the three failures, the line saying that queries were suspended, and the summary.
  ASSERT_EQ(err.size(), 5u) << r.err;
  // The first failure says what went wrong; the others were not asked for.
  EXPECT_THAT(err[0], StartsWith("-:1: Erro ao adicionar Campinas/SP: geocode: servico "
                                 "indisponivel: Get \""));
  EXPECT_THAT(err[0], ::testing::EndsWith(" (sem resposta do geocodificador; " + hint));
  const std::string unasked =
      "geocode: nao consultado: sem resposta do geocodificador para "
      "CAMPINAS/SP (" +
      hint;
  EXPECT_EQ(err[1], "-:2: Erro ao adicionar Santos/SP: " + unasked);
  EXPECT_EQ(err[2], "-:3: Erro ao adicionar Sorocaba/SP: " + unasked);
  EXPECT_EQ(err[3],
            "Consultas de coordenadas suspensas (sem resposta do geocodificador para "
            "CAMPINAS/SP): 2 linha(s) falharam sem consulta. Para trabalhar sem rede: "
            "MIRVALE_GEOCODER=builtin.");
  EXPECT_THAT(err[4], StartsWith("Resumo: 0 adicionada(s), 0 ja presente(s), 0 fora do "
                                 "catalogo, 3 com falha, "));

  // A single add names the way to work offline too.
  ChildProcess add(MIRVALE_PROGRAM, {"add", "SP", "Campinas"}, dir_.path(), vars);
  EXPECT_EQ(add.Wait(kWait), 1);
  EXPECT_THAT(log(), HasSubstr(hint + "\n"));
}

TEST_F(CliProgramTest, AClosedPipeEndsTheProgramSilentlyAsGitAndTheGnuToolsEnd) {
  // 5000 rows make far more output than a pipe holds, so the program is still writing when head
  // exits after two lines.
  std::string tables;
  for (int i = 0; i < 5000; ++i) {
    tables += cloudRow("CIDADE " + std::to_string(i), "SP", "cidade-" + std::to_string(i));
  }
  WriteFile(dir_.file("Quorvane.xml"), ParamsDataset(tables));
  for (const char* args : {"list", "list --jsonl"}) {
    SCOPED_TRACE(args);
    // Far more than a pipe holds: the program is still writing when head has gone.
    ChildProcess child("/bin/bash",
                       {"-c",
                        std::string("\"$0\" ") + args +
                            " 2>stderr.txt | head -2 >/dev/null; echo ${PIPESTATUS[0]}",
                        MIRVALE_PROGRAM},
                       dir_.path(), env());
    Outcome r = finish(child);
    // PIPESTATUS[0] is the program's status, not head's: 141 = 128 + 13, the status of an end by
    // SIGPIPE, and nothing is printed on standard error.
    EXPECT_THAT(r.out, ElementsAre("141"));  // 128 + SIGPIPE, as bash shows git's
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(CliProgramTest, RemoveTakesSeveralLabelsInOneWriteAndReportsEach) {
  const std::string santos = cloudRow("SANTOS", "SP", "santos-sp");
  const std::string campinas = cloudRow("CAMPINAS", "SP", "campinas-sp");
  const std::string itajai = cloudRow("ITAJAI", "SC", "itajai-sc");
  const std::string file = ParamsDataset(campinas + itajai + santos);
  static const struct {
    std::vector<std::string> labels;
    int status;
    std::vector<std::string> out;
    const char* err;
    const char* left;  // the rows left, by city
  } kCases[] = {
      {{"SANTOS - SP - CLOUD", "CAMPINAS - SP - CLOUD"},
       0,
       {"Cidade 'SANTOS - SP - CLOUD' removida.", "Cidade 'CAMPINAS - SP - CLOUD' removida."},
       "",
       "I"},
      {{"SANTOS - SP - CLOUD", "nada", "itajai - sc - cloud", "SANTOS - SP - CLOUD"},
       1,
       {"Cidade 'SANTOS - SP - CLOUD' removida."},
       "Erro ao remover \"nada\": nenhuma linha tem esse rotulo (mirvale list mostra os "
       "rotulos)\nErro ao remover \"itajai - sc - cloud\": nenhuma linha tem esse rotulo (você "
       "quis dizer \"ITAJAI - SC - CLOUD\"?)\n",
       "CI"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.labels));
    WriteFile(dir_.file("Quorvane.xml"), file);
    // Each case starts with no backup, so the backup left afterwards comes from that case's one
    // write.
    std::filesystem::remove(dir_.file("Quorvane.xml.bak"));
    std::vector<std::string> args{"remove"};
    args.insert(args.end(), c.labels.begin(), c.labels.end());
    Outcome r = run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    std::string want;
    for (char city : std::string(c.left)) {
      want += city == 'C' ? campinas : city == 'I' ? itajai : santos;
    }
    EXPECT_EQ(params(), ParamsDataset(want));
    EXPECT_EQ(backup(), file);  // one write: its backup is the file as it was
  }
}

// Runs the program with its standard input, output and error on a new terminal, types `typed`
// once it has written `prompt`, and gives back everything it wrote there.
std::string onTerminal(const TempDir& dir, const std::vector<std::string>& args,
                       const std::string& prompt, const std::string& typed) {
  int master = -1;
  // forkpty makes a new terminal the child's standard input, output and error, so the program sees
  // a terminal rather than a pipe.
  const pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
  if (pid == 0) {
    // In the child, a failed chdir or execv ends the child with 127 without returning into the
    // test.
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    std::vector<char*> argv{const_cast<char*>(MIRVALE_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(MIRVALE_PROGRAM, argv.data());
    ::_exit(127);
  }
  std::string seen;
  bool sent = false;
  const auto until = std::chrono::steady_clock::now() + kWait;
  while (std::chrono::steady_clock::now() < until) {
    pollfd p{master, POLLIN, 0};
    // Polls in 100 ms steps so the kWait deadline is checked again even while the program writes
    // nothing.
    if (::poll(&p, 1, 100) <= 0) continue;
    char buf[512];
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n <= 0) break;  // EIO once the program has gone
    seen.append(buf, static_cast<std::size_t>(n));
    // The typed text is sent only once, the first time the prompt appears in what has been read.
    if (!sent && seen.find(prompt) != std::string::npos) {
      sent = ::write(master, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
    }
  }
  // waitpid reaps the child before the terminal is closed.
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(master);
  return seen;
}

TEST_F(CliProgramTest, ImportFromATerminalSaysItIsReadingStandardInput) {
  const std::string prompt =
      "Lendo cidades da entrada padrao, uma por linha "
      "(UF;CIDADE[;TIPO[;AMBIENTE]]); termine com Ctrl-D.";
  // A line typed, then Ctrl-D at the start of the next.
  const std::string seen =
      onTerminal(dir_, {"import", "--dry-run", "-"}, prompt, "SP;Santos\n\x04");
  EXPECT_THAT(seen, HasSubstr(prompt));
  EXPECT_THAT(seen, HasSubstr("Cidade Santos/SP seria adicionada."));
  // From a file or a pipe nothing is said.
  EXPECT_THAT(run({"import", "--dry-run", "-"}, "SP;Santos\n").err, Not(HasSubstr("Lendo")));
}

TEST_F(CliProgramTest, TheHelpNamesEveryExitStatus) {
  std::string help;
  // The help wraps its lines, so they are joined with spaces before the exit statuses are searched
  // for.
  for (const std::string& line : run({"--help"}).out) help += line + " ";
  EXPECT_THAT(help, HasSubstr("0 sucesso, 1 a operação falhou, 2 uso incorreto, 130 importação "
                              "interrompida por Ctrl-C"));
}

// What the bash completion offers after `words` (the last one being completed).
std::vector<std::string> completions(const TempDir& dir, const std::string& words) {
  // Sets COMP_WORDS and COMP_CWORD as bash would for `words`, with the last word being completed,
  // calls the script's _mirvale and prints each entry of COMPREPLY on its own line.
  const std::string script = "source '" + std::string(MIRVALE_COMPLETION) + "'; COMP_WORDS=(" +
                             words +
                             "); COMP_CWORD=$((${#COMP_WORDS[@]}-1));"
                             " _mirvale; printf '%s\\n' \"${COMPREPLY[@]}\"";
  ChildProcess child("/bin/bash", {"-c", script}, dir.path(), {});
  std::vector<std::string> lines;
  while (std::optional<std::string> line = child.ReadLine(kWait)) {
    if (!line->empty()) lines.push_back(*line);
  }
  child.Wait(kWait);
  return lines;
}

TEST_F(CliProgramTest, TheBashCompletionOffersWhatTheProgramTakes) {
  // The commands the help lists, and help itself.
  std::vector<std::string> commands;
  for (const std::string& line : run({"--help"}).out) {
    // Command lines are indented by exactly two spaces; deeper lines continue a description, and
    // lines starting with "-" are options.
    if (line.starts_with("  ") && !line.starts_with("   ") && line[2] != '-') {
      commands.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  ASSERT_THAT(commands, Not(IsEmpty()));
  EXPECT_THAT(completions(dir_, "mirvale ''"), ElementsAreArray(commands));
  EXPECT_THAT(completions(dir_, "mirvale add ''"), ElementsAreArray(run({"ufs"}).out));
  // UFs beginning with "s" in any case, in catalogue order.
  EXPECT_THAT(completions(dir_, "mirvale cities s"), ElementsAre("SE", "SP", "SC"));
  EXPECT_THAT(completions(dir_, "mirvale add SP X --deploy ''"), ElementsAre("ONPREMISE", "CLOUD"));
  EXPECT_THAT(completions(dir_, "mirvale add SP X --env D"), ElementsAre("Default", "Demo"));
  EXPECT_THAT(completions(dir_, "mirvale list --"), ElementsAre("--json", "--jsonl", "--help"));
  EXPECT_THAT(completions(dir_, "mirvale import --"),
              ElementsAre("--dry-run", "--quiet", "--help"));
  EXPECT_THAT(completions(dir_, "mirvale remove-all --"), ElementsAre("--yes", "--help"));
  EXPECT_THAT(completions(dir_, "mirvale help rem"), ElementsAre("remove", "remove-all"));

  // Labels from the program's list, cities from its catalogue, each one word to the shell.
  WriteFile(dir_.file("Quorvane.xml"), ParamsDataset(cloudRow("SANTOS", "SP", "santos-sp") +
                                                     cloudRow("SAO PAULO", "SP", "sao-paulo-sp")));
  // Labels and city names come from running the program itself, so the first word is the built
  // program's quoted path.
  const std::string program = std::string("'") + MIRVALE_PROGRAM + "'";
  // Each label is offered with its spaces escaped, so the shell takes it as one word; the label
  // already given is offered again.
  EXPECT_THAT(completions(dir_, program + " remove 'SANTOS - SP - CLOUD' SA"),
              ElementsAre("SANTOS\\ -\\ SP\\ -\\ CLOUD", "SAO\\ PAULO\\ -\\ SP\\ -\\ CLOUD"));
  EXPECT_THAT(completions(dir_, program + " add sp --env Demo 'sao jose do r'"),
              ElementsAre("SAO\\ JOSE\\ DO\\ RIO\\ PARDO", "SAO\\ JOSE\\ DO\\ RIO\\ PRETO"));
  // After a UF and a city there is nothing more to offer.
  EXPECT_THAT(completions(dir_, program + " add SP Santos ''"), IsEmpty());

  // The kept versions' numbers, newest first, for restore; history's own options.
  EXPECT_THAT(completions(dir_, program + " restore ''"), IsEmpty());
  // Two removes leave versions 1 and 2; restore offers them newest first, and only one number.
  ASSERT_EQ(run({"remove", "SANTOS - SP - CLOUD"}).status, 0);
  ASSERT_EQ(run({"remove", "SAO PAULO - SP - CLOUD"}).status, 0);
  EXPECT_THAT(completions(dir_, program + " restore ''"), ElementsAre("2", "1"));
  EXPECT_THAT(completions(dir_, program + " restore 2 ''"), IsEmpty());
  EXPECT_THAT(completions(dir_, "mirvale history --"), ElementsAre("--json", "--help"));
}

#if MIRVALE_HAVE_WEBKITGTK
// The libraries the dynamic loader opened for one run of the program.
std::string loadedLibraries(const TempDir& dir, const std::string& program,
                            const std::vector<std::string>& args) {
  // With LD_DEBUG=files the loader writes what it opens to files named ld.<pid> in the folder; the
  // display variables are unset so no window can open.
  ChildProcess child(program, args, dir.path(),
                     {{"LD_DEBUG", "files"},
                      {"LD_DEBUG_OUTPUT", dir.file("ld")},
                      {"DISPLAY", std::nullopt},
                      {"WAYLAND_DISPLAY", std::nullopt}});
  child.Wait(kWait);
  std::string all;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // Each ld file is read and then deleted, so the next run's record starts empty.
    if (entry.path().filename().string().starts_with("ld.")) {
      all += ReadFile(entry.path().string()).value_or("");
      std::filesystem::remove(entry.path());
    }
  }
  return all;
}

TEST_F(CliProgramTest, EachRunLoadsOnlyTheLibrariesItUses) {
  for (const char* command : {"--version", "list", "ufs"}) {
    SCOPED_TRACE(command);
    const std::string loaded = loadedLibraries(dir_, MIRVALE_PROGRAM, {command});
    // libutf8proc is always loaded, which shows the record really lists loaded libraries before
    // any absence is trusted.
    EXPECT_THAT(loaded, HasSubstr("libutf8proc"));  // the check sees what was loaded
    for (const char* heavy :
         {"libgtk", "libwebkit2gtk", "libcurl", "libssl", "libcpp-httplib", "libicu"}) {
      EXPECT_THAT(loaded, Not(HasSubstr(heavy)));
    }
  }
  // Without a display the window cannot open, but its backend was loaded to try.
  EXPECT_THAT(loadedLibraries(dir_, MIRVALE_PROGRAM, {}), HasSubstr("libwebkit2gtk"));
}

TEST_F(CliProgramTest, AMissingModuleFailsOnlyWhatNeedsIt) {
  // The program alone, without its modules beside it.
  const std::string lonely = dir_.file("mirvale");
  // A copy alone in the temporary folder has no modules beside it.
  std::filesystem::copy_file(MIRVALE_PROGRAM, lonely);
  ChildProcess window(lonely, {}, dir_.path(), env());
  // Without its module the window cannot start, yet the process exits 0 and the log names the
  // module and the path it tried.
  EXPECT_EQ(window.Wait(kWait), 0);
  EXPECT_THAT(log(), HasSubstr(" erro ao iniciar aplicacao WebKitGTK: module: cannot open "
                               "mirvale-webkit.so: " +
                               lonely + "-webkit.so: cannot open shared object file"));

  // list needs neither module and succeeds; add fails with status 1 because the geocode module is
  // missing, and no file is written.
  ChildProcess list(lonely, {"list"}, dir_.path(), env());
  EXPECT_EQ(list.Wait(kWait), 0);
  std::unique_ptr<ChildProcess> add = std::make_unique<ChildProcess>(
      "/bin/sh",
      std::vector<std::string>{"-c", "exec \"$0\" \"$@\" 2>stderr.txt", lonely, "add", "SP",
                               "Campinas"},
      dir_.path(), env());
  Outcome added = finish(*add);
  EXPECT_EQ(added.status, 1);
  EXPECT_THAT(added.err, StartsWith("Erro ao adicionar Campinas/SP: module: cannot open "
                                    "mirvale-geocode.so: "));
  EXPECT_EQ(params(), "(none)");
}
#endif

}  // namespace
}  // namespace mirvale::cli
