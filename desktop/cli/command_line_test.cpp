// The command line as the parser reads it: which command runs with which arguments, and the
// exit status and messages of help, version and wrong usage.
#include "desktop/cli/command_line.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mirvale_version.h"

namespace mirvale::cli {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

struct Outcome {
  ParsedCommandLine parsed;
  std::string out;
  std::string err;
};

std::string drain(std::FILE* f) {
  std::string text;
  std::rewind(f);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

Outcome parse(std::vector<std::string> words) {
  words.insert(words.begin(), "mirvale");
  std::vector<const char*> argv;
  for (const std::string& w : words) argv.push_back(w.c_str());
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Outcome o;
  o.parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
  o.out = drain(out);
  o.err = drain(err);
  return o;
}

TEST(CommandLineTest, CommandsGetTheirArgumentsWithDefaultsAndCanonicalChoices) {
  static const struct {
    std::vector<std::string> words;
    const char* command;
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::string> flags;
  } kCases[] = {
      {{"add", "SP", "Sao Paulo"},
       "add",
       {{"UF", "SP"}, {"CIDADE", "Sao Paulo"}, {"--deploy", "CLOUD"}, {"--env", "Default"}},
       {}},
      // Unquoted words of the last positional are joined; choices in any case come out as listed.
      {{"add", "--env", "demo", "sp", "sao", "jose", "dos", "campos", "--deploy", "onPremise"},
       "add",
       {{"UF", "sp"},
        {"CIDADE", "sao jose dos campos"},
        {"--deploy", "ONPREMISE"},
        {"--env", "Demo"}},
       {}},
      {{"add", "SP", "--", "-x"}, "add", {{"UF", "SP"}, {"CIDADE", "-x"}}, {}},
      {{"import", "-"}, "import", {{"ARQUIVO", "-"}}, {}},
      {{"list"}, "list", {}, {}},
      {{"list", "--json"}, "list", {}, {"--json"}},
      {{"remove", "GOIANIA", "-", "GO", "-", "CLOUD"},
       "remove",
       {{"ROTULO", "GOIANIA - GO - CLOUD"}},
       {}},
      {{"remove-all"}, "remove-all", {}, {}},
      {{"remove-all", "--yes"}, "remove-all", {}, {"--yes"}},
      {{"restore"}, "restore", {}, {}},
      {{"ufs"}, "ufs", {}, {}},
      {{"cities", "sc"}, "cities", {{"UF", "sc"}}, {}},
      {{"search", " "}, "search", {{"TEXTO", " "}}, {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    Outcome o = parse(c.words);
    EXPECT_FALSE(o.parsed.exitNow.has_value()) << o.err;
    ASSERT_NE(o.parsed.command, nullptr);
    EXPECT_EQ(o.parsed.command->name, c.command);
    for (const auto& [name, value] : c.values) EXPECT_EQ(o.parsed.args.value(name), value) << name;
    EXPECT_EQ(o.parsed.args.flags.size(), c.flags.size());
    for (const std::string& f : c.flags) EXPECT_TRUE(o.parsed.args.flag(f)) << f;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
  }
}

TEST(CommandLineTest, WithoutACommandTheWindowOrBrowserModeRuns) {
  Outcome plain = parse({});
  EXPECT_FALSE(plain.parsed.exitNow.has_value());
  EXPECT_EQ(plain.parsed.command, nullptr);
  EXPECT_FALSE(plain.parsed.serve);

  Outcome serve = parse({"--serve", "--port", "8080"});
  EXPECT_FALSE(serve.parsed.exitNow.has_value()) << serve.err;
  EXPECT_EQ(serve.parsed.command, nullptr);
  EXPECT_TRUE(serve.parsed.serve);
  EXPECT_EQ(serve.parsed.port, 8080);
}

TEST(CommandLineTest, HelpAndVersionGoToStandardOutputWithStatusZero) {
  Outcome version = parse({"--version"});
  EXPECT_EQ(version.parsed.exitNow, 0);
  EXPECT_EQ(version.out, std::string("mirvale ") + kVersion + "\n");

  Outcome help = parse({"--help"});
  EXPECT_EQ(help.parsed.exitNow, 0);
  EXPECT_THAT(help.out, StartsWith("Mirvale: "));
  EXPECT_THAT(help.out, HasSubstr("Uso: mirvale [OPCOES] [COMANDO]"));
  for (const CommandEntry& c : Commands()) EXPECT_THAT(help.out, HasSubstr(std::string(c.name)));

  for (const CommandEntry& c : Commands()) {
    SCOPED_TRACE(c.name);
    Outcome sub = parse({std::string(c.name), "--help"});
    EXPECT_EQ(sub.parsed.exitNow, 0);
    EXPECT_THAT(sub.out, StartsWith(std::string(c.summary)));
    EXPECT_THAT(sub.out, HasSubstr("Uso: mirvale " + std::string(c.name)));
    EXPECT_THAT(sub.out, HasSubstr("Exemplo: " + std::string(c.example)));
    EXPECT_EQ(sub.err, "");
  }
}

TEST(CommandLineTest, WrongUsageSaysWhatIsWrongInPortugueseWithStatusTwo) {
  static const struct {
    std::vector<std::string> words;
    const char* message;
  } kCases[] = {
      {{"frobnicate"}, "mirvale: comando desconhecido: frobnicate\nVeja: mirvale --help\n"},
      {{"--frob"}, "mirvale: opcao desconhecida: --frob\nVeja: mirvale --help\n"},
      {{"--port", "x"}, "mirvale: --port: porta invalida 'x' (use um numero de 0 a 65535)\n"},
      {{"--port", "65536"},
       "mirvale: --port: porta invalida '65536' (use um numero de 0 a 65535)\n"},
      {{"add", "SP"}, "mirvale add: falta o argumento CIDADE\nVeja: mirvale add --help\n"},
      {{"add"}, "mirvale add: falta o argumento UF\n"},
      {{"add", "SP", "X", "--deploy", "nuvem"},
       "mirvale add: --deploy: valor invalido 'nuvem' (use ONPREMISE ou CLOUD)\n"},
      {{"add", "SP", "X", "--env", "Prod"},
       "mirvale add: --env: valor invalido 'Prod' (use Default, Demo ou Teste)\n"},
      {{"add", "SP", "X", "--deploy"}, "mirvale add: falta o valor de --deploy\n"},
      {{"list", "extra"}, "mirvale list: argumento inesperado: extra\n"},
      {{"list", "--yes"}, "mirvale list: opcao desconhecida: --yes\n"},
      {{"cities", "SP", "RJ"}, "mirvale cities: argumento inesperado: RJ\n"},
      {{"--serve", "list"}, "mirvale list: --serve e --port valem apenas sem comando\n"},
      {{"ufs", "search", "x"}, "mirvale ufs: argumento inesperado: search x\n"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    Outcome o = parse(c.words);
    EXPECT_EQ(o.parsed.exitNow, 2);
    EXPECT_THAT(o.err, StartsWith(c.message));
    EXPECT_EQ(o.out, "");
  }
}

}  // namespace
}  // namespace mirvale::cli
