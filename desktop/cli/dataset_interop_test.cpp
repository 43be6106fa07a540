// The parameter file between this program and the central system's reader: build/mirvale run as
// a child process beside a real .NET DataSet (Mono's System.Data, driven by dataset_probe.cs),
// both ways, in a temporary folder with the built-in geocoder (no network).
//
// Mirvale writes, the dataset reads: the dataset must load exactly the rows that `list` shows.
// The dataset writes (as other programs write the file), Mirvale lists and adds: `list` must show
// the rows the dataset wrote, and after the add the dataset must load every row and column it
// wrote, plus the new row.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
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
using desktop::test::ProgramEnv;
using desktop::test::ReadFile;
using desktop::test::TempDir;
using desktop::test::WriteFile;
using nlohmann::json;
using ::testing::HasSubstr;

constexpr auto kWait = std::chrono::seconds(120);

struct Outcome {
  std::optional<int> status;
  std::string out;
  std::string err;
};

// One row as both sides name its fields: the five columns of the dataset, null when absent.
using Row = std::map<std::string, json>;

const std::vector<std::string> kFields = {"Cidade", "Url", "Mapa", "Ambiente", "TipoImplantacao"};

// `list --json`'s rows in the dataset's column names; an empty text is what an absent element
// reads as here.
std::vector<Row> listedRows(const json& listed) {
  std::vector<Row> rows;
  if (!listed.is_array()) return rows;  // a list that failed
  for (const json& o : listed) {
    rows.push_back({{"Cidade", o["label"]},
                    {"Url", o["url"]},
                    {"Mapa", o["coordinates"]},
                    {"Ambiente", o["environment"]},
                    {"TipoImplantacao", o["deploy"]}});
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

// The dataset's rows of its table "Table", restricted to `columns` (a column the table lacks or
// a null value as ""), sorted.
std::vector<Row> tableRows(const json& dataset, const std::vector<std::string>& columns) {
  std::vector<Row> rows;
  for (const json& table : dataset["tables"]) {
    if (table["name"] != "Table") continue;
    for (const json& r : table["rows"]) {
      Row row;
      for (const std::string& c : columns) {
        row[c] = r.contains(c) && !r[c].is_null() ? r[c] : json("");
      }
      rows.push_back(std::move(row));
    }
  }
  std::sort(rows.begin(), rows.end());
  return rows;
}

const json* tableNamed(const json& dataset, const std::string& name) {
  for (const json& table : dataset["tables"]) {
    if (table["name"] == name) return &table;
  }
  return nullptr;
}

class DatasetInteropTest : public ::testing::Test {
 protected:
  Outcome runIn(const std::string& program, const std::vector<std::string>& args,
                const std::string& input = "") {
    WriteFile(dir_.file("stdin.txt"), input);
    std::vector<std::string> shArgs{"-c", "exec \"$0\" \"$@\" <stdin.txt 2>stderr.txt", program};
    shArgs.insert(shArgs.end(), args.begin(), args.end());
    auto env = ProgramEnv("http://127.0.0.1:9/search");
    env["MIRVALE_GEOCODER"] = "builtin";
    ChildProcess child("/bin/sh", shArgs, dir_.path(), env);
    Outcome r;
    while (std::optional<std::string> line = child.ReadLine(kWait)) r.out += *line + "\n";
    r.status = child.Wait(kWait);
    r.err = ReadFile(dir_.file("stderr.txt")).value_or("");
    return r;
  }

  Outcome mirvale(const std::vector<std::string>& args, const std::string& input = "") {
    return runIn(MIRVALE_PROGRAM, args, input);
  }

  // The probe's dataset, or null with the failure recorded.
  json probe(const std::vector<std::string>& args) {
    std::vector<std::string> all{DATASET_PROBE};
    all.insert(all.end(), args.begin(), args.end());
    Outcome r = runIn(MONO_PROGRAM, all);
    EXPECT_EQ(r.status, 0) << r.err;
    if (r.status != 0) return nullptr;
    return json::parse(r.out, nullptr, /*allow_exceptions=*/false);
  }

  json readByDataset(const std::string& mode = "auto") {
    return probe({"read", dir_.file("Quorvane.xml"), mode});
  }

  std::vector<Row> listed() {
    Outcome r = mirvale({"list", "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    return listedRows(json::parse(r.out, nullptr, false));
  }

  // The steps, then the dataset's view of the file against list's. A case that fails ends here,
  // and the next one runs.
  void mirvaleWrites(const char* seed, const std::vector<std::vector<std::string>>& steps,
                     const std::string& input) {
    std::remove(dir_.file("Quorvane.xml").c_str());
    if (seed != nullptr) WriteFile(dir_.file("Quorvane.xml"), seed);
    for (const auto& step : steps) {
      Outcome r = mirvale(step, input);
      ASSERT_EQ(r.status, 0) << step[0] << ": " << r.err;
    }
    const std::vector<Row> want = listed();
    const json loaded = readByDataset();
    ASSERT_FALSE(loaded.is_null());
    if (want.empty()) {
      // The empty dataset this program writes has no table at all for the reader.
      EXPECT_EQ(loaded["tables"], json::array());
      return;
    }
    EXPECT_EQ(tableRows(loaded, kFields), want);
    ASSERT_NE(tableNamed(loaded, "Table"), nullptr);
    EXPECT_EQ(loaded["tables"].size(), 1u);
  }

  // The dataset writes the case, this program lists it and adds a row, the dataset loads it.
  void datasetWrites(const std::string& name, bool schema) {
    std::remove(dir_.file("Quorvane.xml").c_str());
    const json wrote = probe({"write", name, dir_.file("Quorvane.xml")});
    ASSERT_FALSE(wrote.is_null());
    const json* table = tableNamed(wrote, "Table");
    ASSERT_NE(table, nullptr);
    const std::vector<std::string> columns = (*table)["columns"];

    // Listed as written: every field, whatever the file's encoding and column order.
    EXPECT_EQ(listed(), tableRows(wrote, kFields));

    Outcome added = mirvale({"add", "SP", "Campinas"});
    ASSERT_EQ(added.status, 0) << added.err;
    std::vector<std::string> modes{"auto"};
    if (schema) modes.push_back("readschema");
    for (const std::string& mode : modes) {
      SCOPED_TRACE(mode);
      const json loaded = readByDataset(mode);
      ASSERT_FALSE(loaded.is_null());
      const json* after = tableNamed(loaded, "Table");
      ASSERT_NE(after, nullptr) << "no table";
      // Every column it wrote, in the schema's order when it had one.
      std::vector<std::string> have = (*after)["columns"];
      for (const std::string& column : columns) {
        EXPECT_NE(std::find(have.begin(), have.end(), column), have.end()) << column;
      }
      if (schema) {
        have.resize(std::min(have.size(), columns.size()));
        EXPECT_EQ(have, columns);
      }
      // Every row it wrote with every value, and the new row.
      std::vector<Row> rows = tableRows(loaded, columns);
      const std::vector<Row> before = tableRows(wrote, columns);
      const auto campinas = std::find_if(rows.begin(), rows.end(), [](const Row& r) {
        return r.at("Cidade") == "CAMPINAS - SP - CLOUD";
      });
      ASSERT_NE(campinas, rows.end());
      rows.erase(campinas);
      EXPECT_EQ(rows, before);
    }
  }

  TempDir dir_;
};

// A file of this program's own layout holding texts that XML must escape, which no add can
// make (the catalogue has no such names); the first add rewrites it in the program's writer.
constexpr const char* kOddTexts = R"(<?xml version="1.0" encoding="UTF-8"?>
<NewDataSet>
  <Table>
    <Cidade>A &amp; B &lt;C&gt; &#34;D&#34; &#39;E&#39; - SP - CLOUD</Cidade>
    <Url>https://x.example/?a=1&amp;b=&lt;2&gt;</Url>
    <Mapa>&#x9;tab&#xA;lf</Mapa>
    <Ambiente>Default</Ambiente>
    <TipoImplantacao>CLOUD</TipoImplantacao>
  </Table>
  <Table>
    <Cidade>  ÇÃÕ ñ ø 😀  - RJ - ONPREMISE - TESTE</Cidade>
    <Url>   </Url>
    <Mapa>&#x9;</Mapa>
    <Ambiente>Teste</Ambiente>
    <TipoImplantacao>ONPREMISE</TipoImplantacao>
  </Table>
</NewDataSet>)";

TEST_F(DatasetInteropTest, WhatMirvaleWritesTheDatasetLoads) {
  static const struct {
    const char* name;
    const char* seed;  // the file before the steps; none when null
    std::vector<std::vector<std::string>> steps;
    const char* input;  // standard input of the steps
  } cases[] = {
      {"adds: accents, apostrophes, every deploy and environment type",
       nullptr,
       {{"add", "SP", "São José dos Campos", "--deploy", "ONPREMISE", "--env", "Demo"},
        {"add", "RO", "Alta Floresta D'Oeste"},
        {"add", "SP", "Santa Bárbara d'Oeste", "--deploy", "CLOUD", "--env", "Teste"},
        {"add", "PA", "Pau D'Arco", "--deploy", "ONPREMISE", "--env", "Default"},
        {"add", "MA", "Olho d'Água das Cunhãs", "--deploy", "CLOUD", "--env", "Demo"},
        {"add", "PR", "Itaipulândia", "--deploy", "ONPREMISE", "--env", "Teste"}},
       ""},
      {"&, <, >, quotes, tab, line feed, white space: rewritten by an add",
       kOddTexts,
       {{"add", "SP", "Campinas"}},
       ""},
      {"a remove",
       nullptr,
       {{"add", "SP", "Campinas"},
        {"add", "RJ", "Niterói", "--env", "Demo"},
        {"remove", "CAMPINAS - SP - CLOUD"}},
       ""},
      {"a remove-all", kOddTexts, {{"remove-all", "--yes"}}, ""},
      {"an import",
       nullptr,
       {{"import", "--quiet", "-"}},
       "UF;Cidade;Tipo;Ambiente\nSP;Campinas\nRJ;Niterói;ONPREMISE;Demo\nGO;Goiânia;CLOUD;Teste\n"
       "RO;Alta Floresta D'Oeste\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    mirvaleWrites(c.seed, c.steps, c.input);
  }
}

TEST_F(DatasetInteropTest, WhatTheDatasetWritesSurvivesListAndAdd) {
  static const struct {
    const char* name;
    bool schema;  // written with an inline schema: also loaded with XmlReadMode.ReadSchema
  } cases[] = {
      {"plain", false},   {"schema", true},       {"utf8-bom", false},   {"utf8-nobom", false},
      {"utf16", false},   {"utf16-schema", true}, {"extra", false},      {"extra-schema", true},
      {"missing", false}, {"order", false},       {"whitespace", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    datasetWrites(c.name, c.schema);
  }
}

// One city name in two UFs under one environment shares a record key, and a row without a city
// has none: the dataset holds all three, this program keeps one. `check` names them, and the
// add that drops them says so.
TEST_F(DatasetInteropTest, RowsARewriteDropsAreNamed) {
  ASSERT_FALSE(probe({"write", "duplicate", dir_.file("Quorvane.xml")}).is_null());

  Outcome check = mirvale({"check"});
  EXPECT_EQ(check.status, 1);
  EXPECT_THAT(check.out, HasSubstr("\"SANTA HELENA - PR - CLOUD\""));
  EXPECT_THAT(check.out, HasSubstr("\"SANTA HELENA - MA - CLOUD\""));
  EXPECT_THAT(check.out, HasSubstr("sem cidade"));

  Outcome added = mirvale({"add", "SP", "Campinas"});
  EXPECT_EQ(added.status, 0) << added.err;
  EXPECT_THAT(added.err, HasSubstr("\"SANTA HELENA - PR - CLOUD\""));
  EXPECT_THAT(added.err, HasSubstr("sem cidade"));
  EXPECT_THAT(ReadFile(dir_.file("mirvale.log")).value_or(""),
              HasSubstr("\"SANTA HELENA - PR - CLOUD\""));

  const json loaded = readByDataset();
  std::vector<std::string> cities;
  for (const Row& r : tableRows(loaded, kFields)) cities.push_back(r.at("Cidade"));
  EXPECT_THAT(cities, ::testing::ElementsAre("CAMPINAS - SP - CLOUD", "SANTA HELENA - MA - CLOUD"));
  // The file as it was stays in the backup.
  EXPECT_THAT(ReadFile(dir_.file("Quorvane.xml.bak")).value_or(""),
              HasSubstr("SANTA HELENA - PR - CLOUD"));
}

}  // namespace
}  // namespace mirvale::cli
