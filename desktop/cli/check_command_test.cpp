// mirvale check and check --fix as an operator meets them: build/mirvale run as a child process
// in a temporary folder over a real parameter file, judged by its output, exit status and file
// bytes (and `restore` undoing the fix).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "desktop/child_process_for_test.h"
#include "desktop/program_for_test.h"

namespace mirvale::cli {
namespace {

using desktop::test::ChildProcess;
using desktop::test::ParamsDataset;
using desktop::test::ParamsTable;
using desktop::test::ProgramEnv;
using desktop::test::ProgramLauncher;
using desktop::test::ProgramUnderTest;
using desktop::test::ReadFile;
using desktop::test::TempDir;
using desktop::test::WriteFile;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr auto kWait = std::chrono::seconds(60);

std::string row(const std::string& label, const std::string& map) {
  return ParamsTable(label, "http://x/" + std::to_string(label.size()), map, "Default", "CLOUD");
}

struct Outcome {
  std::optional<int> status;
  std::vector<std::string> out;
  std::string err;
};

class CheckCommandTest : public ::testing::Test {
 protected:
  Outcome run(const std::vector<std::string>& args) {
    // build/mirvale, or mirvale.exe through Wine (ProgramUnderTest).
    std::vector<std::string> shArgs{"-c", ProgramLauncher() + " \"$0\" \"$@\" 2>stderr.txt",
                                    ProgramUnderTest(MIRVALE_PROGRAM)};
    shArgs.insert(shArgs.end(), args.begin(), args.end());
    // Nothing is geocoded: the geocoder's address leads nowhere.
    ChildProcess child("/bin/sh", shArgs, dir_.path(), ProgramEnv("http://127.0.0.1:9/search"));
    Outcome r;
    while (std::optional<std::string> line = child.ReadLine(kWait)) r.out.push_back(*line);
    r.status = child.Wait(kWait);
    r.err = ReadFile(dir_.file("stderr.txt")).value_or("");
    return r;
  }
  std::string params() { return ReadFile(dir_.file("Quorvane.xml")).value_or("(none)"); }
  std::string backup() { return ReadFile(dir_.file("Quorvane.xml.bak")).value_or("(none)"); }

  TempDir dir_;
};

// Rows in the order the file keeps them (by label): one of each finding and one good row.
const std::string kMixed = ParamsDataset(
    row("ATLANTIDA - XX - CLOUD", "-15;-39") +                     // not in the catalogue
    row("GOIANIA - GO - CLOUD", "-49.2643;-16.6864") +             // swapped
    row("NITEROI - RJ - CLOUD", "-22.8832;-43.1034") +             // at its seat
    row("SANTA LUZIA - MG - CLOUD - DEMO", "-15.4342;-39.3287") +  // the homonym of BA
    row("SAO PAULO - SP - CLOUD", "-23,5329;-46,6395"));           // decimal commas

TEST_F(CheckCommandTest, PrintsEachFlaggedRowAndExitsByWhetherAnyIs) {
  WriteFile(dir_.file("Quorvane.xml"),
            ParamsDataset(row("NITEROI - RJ - CLOUD", "-22.8832;-43.1034") +
                          row("SAO PAULO - SP - CLOUD", "-23.55;-46.63")));
  Outcome clean = run({"check"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_THAT(clean.out, IsEmpty());
  EXPECT_EQ(clean.err, "2 linha(s) verificada(s), 0 com coordenadas suspeitas.\n");

  WriteFile(dir_.file("Quorvane.xml"), kMixed);
  Outcome mixed = run({"check"});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_THAT(mixed.out,
              ElementsAre("ATLANTIDA - XX - CLOUD: cidade nao encontrada no catalogo",
                          "GOIANIA - GO - CLOUD: fora do Brasil, a 4659 km da sede municipal",
                          "SANTA LUZIA - MG - CLOUD - DEMO: a 678 km da sede municipal, mais perto "
                          "da sede de SANTA LUZIA/BA (0 km)",
                          "SAO PAULO - SP - CLOUD: coordenadas ilegiveis"));
  EXPECT_EQ(mixed.err, "5 linha(s) verificada(s), 4 com coordenadas suspeitas.\n");
  EXPECT_EQ(params(), kMixed);  // a check writes nothing
  EXPECT_EQ(backup(), "(none)");

  Outcome json = run({"check", "--json"});
  EXPECT_EQ(json.status, 1);
  std::string text;
  for (const std::string& line : json.out) text += line + "\n";
  const nlohmann::json array = nlohmann::json::parse(text);
  ASSERT_EQ(array.size(), 4u);
  EXPECT_EQ(array[0], nlohmann::json::parse(R"({"label":"ATLANTIDA - XX - CLOUD",
      "coordinates":"-15;-39","reason":"unknown-city",
      "message":"cidade nao encontrada no catalogo","km":null,"seat":null})"));
  EXPECT_EQ(array[2]["reason"], "far-from-seat");
  EXPECT_EQ(array[2]["km"], 678);
  EXPECT_EQ(array[2]["seat"], "-19.7548;-43.8497");
  EXPECT_EQ(array[3]["reason"], "unparseable");
  EXPECT_TRUE(array[3]["km"].is_null());
  EXPECT_EQ(array[3]["seat"], "-23.5329;-46.6395");
}

TEST_F(CheckCommandTest, FixGivesFlaggedRowsTheirSeatInOneWriteThatRestoreUndoes) {
  WriteFile(dir_.file("Quorvane.xml"), kMixed);
  Outcome fixed = run({"check", "--fix"});
  EXPECT_EQ(fixed.status, 1);  // the municipality the catalogue lacks cannot be fixed
  EXPECT_THAT(
      fixed.out,
      ElementsAre("ATLANTIDA - XX - CLOUD: cidade nao encontrada no catalogo (sem correcao)",
                  "GOIANIA - GO - CLOUD: -49.2643;-16.6864 -> -16.6864;-49.2643 (fora do "
                  "Brasil, a 4659 km da sede municipal)",
                  "SANTA LUZIA - MG - CLOUD - DEMO: -15.4342;-39.3287 -> "
                  "-19.7548;-43.8497 (a 678 km da sede municipal, mais perto da sede de "
                  "SANTA LUZIA/BA (0 km))",
                  "SAO PAULO - SP - CLOUD: -23,5329;-46,6395 -> -23.5329;-46.6395 "
                  "(coordenadas ilegiveis)"));
  EXPECT_EQ(fixed.err, "5 linha(s) verificada(s), 4 com coordenadas suspeitas, 3 corrigida(s).\n");
  const std::string after = ParamsDataset(
      row("ATLANTIDA - XX - CLOUD", "-15;-39") + row("GOIANIA - GO - CLOUD", "-16.6864;-49.2643") +
      row("NITEROI - RJ - CLOUD", "-22.8832;-43.1034") +
      row("SANTA LUZIA - MG - CLOUD - DEMO", "-19.7548;-43.8497") +
      row("SAO PAULO - SP - CLOUD", "-23.5329;-46.6395"));
  EXPECT_EQ(params(), after);
  EXPECT_EQ(backup(), kMixed);  // one write: the backup is the file before the fix

  Outcome again = run({"check"});
  EXPECT_EQ(again.status, 1);
  EXPECT_THAT(again.out, ElementsAre("ATLANTIDA - XX - CLOUD: cidade nao encontrada no catalogo"));

  EXPECT_EQ(run({"restore"}).status, 0);
  EXPECT_EQ(params(), kMixed);

  // Every flagged row fixed: exit 0; the JSON names the new coordinates.
  WriteFile(dir_.file("Quorvane.xml"),
            ParamsDataset(row("SAO PAULO - SP - CLOUD", "-46.6395;-23.5329")));
  Outcome json = run({"check", "--fix", "--json"});
  EXPECT_EQ(json.status, 0);
  std::string text;
  for (const std::string& line : json.out) text += line + "\n";
  const nlohmann::json array = nlohmann::json::parse(text);
  ASSERT_EQ(array.size(), 1u);
  EXPECT_EQ(array[0]["fixed"], "-23.5329;-46.6395");

  // Nothing to fix: nothing written.
  std::remove(dir_.file("Quorvane.xml.bak").c_str());
  Outcome none = run({"check", "--fix"});
  EXPECT_EQ(none.status, 0);
  EXPECT_THAT(none.out, IsEmpty());
  EXPECT_EQ(backup(), "(none)");
}

// A row that a write leaves out (an earlier row of the same city and environment) is listed after
// the flagged rows; --fix, judged under the writers' lock, drops it in the same write and says so.
TEST_F(CheckCommandTest, ListsTheRowsAWriteDropsAndFixDropsThemInItsWrite) {
  const std::string dup = ParamsDataset(row("GOIANIA - GO - CLOUD", "-49.2643;-16.6864") +
                                        row("NITEROI - RJ - CLOUD", "0;0") +
                                        row("NITEROI - RJ - CLOUD", "-22.8832;-43.1034"));
  const std::string droppedLine =
      "\"NITEROI - RJ - CLOUD\": mesma cidade e ambiente que \"NITEROI - RJ - CLOUD\", que fica";
  WriteFile(dir_.file("Quorvane.xml"), dup);
  Outcome listed = run({"check"});
  EXPECT_EQ(listed.status, 1);
  EXPECT_THAT(listed.out,
              ElementsAre("GOIANIA - GO - CLOUD: fora do Brasil, a 4659 km da sede municipal",
                          droppedLine + " (a proxima gravacao descarta esta linha)"));
  EXPECT_EQ(listed.err,
            "2 linha(s) verificada(s), 1 com coordenadas suspeitas, 1 repetida(s) ou "
            "sem cidade.\n");
  EXPECT_EQ(params(), dup);

  Outcome json = run({"check", "--json"});
  std::string text;
  for (const std::string& line : json.out) text += line + "\n";
  const nlohmann::json array = nlohmann::json::parse(text);
  ASSERT_EQ(array.size(), 2u);
  EXPECT_EQ(array[1]["reason"], "duplicate-key");
  EXPECT_EQ(array[1]["coordinates"], "0;0");

  Outcome fixed = run({"check", "--fix"});
  EXPECT_EQ(fixed.status, 0);
  EXPECT_THAT(fixed.out, ElementsAre("GOIANIA - GO - CLOUD: -49.2643;-16.6864 -> -16.6864;-49.2643 "
                                     "(fora do Brasil, a 4659 km da sede municipal)",
                                     droppedLine + " (descartada)"));
  EXPECT_THAT(fixed.err, ::testing::HasSubstr("2 linha(s) verificada(s), 1 com coordenadas "
                                              "suspeitas, 1 corrigida(s), 1 repetida(s) ou sem "
                                              "cidade.\n"));
  EXPECT_EQ(params(), ParamsDataset(row("GOIANIA - GO - CLOUD", "-16.6864;-49.2643") +
                                    row("NITEROI - RJ - CLOUD", "-22.8832;-43.1034")));
  EXPECT_EQ(backup(), dup);
}

}  // namespace
}  // namespace mirvale::cli
