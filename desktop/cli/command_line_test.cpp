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
using ::testing::Not;
using ::testing::StartsWith;

// The parse result together with all the parser wrote to each stream, so a case can check both
// that help went to out and errors to err, and that the other stream stayed empty.
struct Outcome {
  ParsedCommandLine parsed;
  std::string out;
  std::string err;
};

// The parser wrote through this FILE*, so it is rewound before reading from the start. It is
// closed here, so each stream is read exactly once.
std::string drain(std::FILE* f) {
  std::string text;
  std::rewind(f);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

// Prepends "mirvale" as argv[0], so cases list only the words after the program name. The argv
// pointers point into `words`, which lives until return, so they stay valid through
// ParseCommandLine. Each call gets fresh temporary files for out and err.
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

// Every line here must bind a command: no early exit, a run function set, the expected commandName
// and no output. The cases cover city words given without quotes, "--" turning "-x" into a plain
// word, "-" as a word, and choice values in any case ("demo", "onPremise").
TEST(CommandLineTest, EachCommandIsChosenWithoutAWord) {
  static const struct {
    std::vector<std::string> words;
    const char* command;
  } kCases[] = {
      {{"add", "SP", "Sao Paulo"}, "add"},
      {{"add", "--env", "demo", "sp", "sao", "jose", "--deploy", "onPremise"}, "add"},
      {{"add", "SP", "--", "-x"}, "add"},
      {{"import", "-"}, "import"},
      {{"import", "--dry-run", "--quiet", "a.csv"}, "import"},
      {{"list"}, "list"},
      {{"list", "--json"}, "list"},
      {{"list", "--jsonl"}, "list"},
      {{"remove", "GOIANIA", "-", "GO", "-", "CLOUD"}, "remove"},
      {{"remove-all"}, "remove-all"},
      {{"remove-all", "--yes"}, "remove-all"},
      {{"restore"}, "restore"},
      {{"ufs"}, "ufs"},
      {{"cities", "sc"}, "cities"},
      {{"search", " "}, "search"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::PrintToString(c.words));
    Outcome o = parse(c.words);
    // Streaming err shows the parser's own message when a case exits unexpectedly.
    EXPECT_FALSE(o.parsed.exitNow.has_value()) << o.err;
    EXPECT_TRUE(static_cast<bool>(o.parsed.run));
    EXPECT_EQ(o.parsed.commandName, c.command);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "");
  }
}

// With no command, run stays empty and only serve and port carry meaning.
TEST(CommandLineTest, WithoutACommandTheWindowOrBrowserModeRuns) {
  Outcome plain = parse({});
  EXPECT_FALSE(plain.parsed.exitNow.has_value());
  EXPECT_FALSE(static_cast<bool>(plain.parsed.run));
  EXPECT_FALSE(plain.parsed.serve);

  Outcome serve = parse({"--serve", "--port", "8080"});
  EXPECT_FALSE(serve.parsed.exitNow.has_value()) << serve.err;
  EXPECT_FALSE(static_cast<bool>(serve.parsed.run));
  EXPECT_TRUE(serve.parsed.serve);
  EXPECT_EQ(serve.parsed.port, 8080);
}

// The names of the commands as the help lists them.
std::vector<std::string> commandNames() {
  return {"add", "import", "list", "remove", "remove-all", "restore", "ufs", "cities", "search"};
}

// Both version spellings print exactly "mirvale " + kVersion and a newline. Every help spelling
// exits 0 with nothing on err.
TEST(CommandLineTest, HelpAndVersionGoToStandardOutputWithStatusZero) {
  for (const char* flag : {"--version", "-V"}) {
    Outcome version = parse({flag});
    EXPECT_EQ(version.parsed.exitNow, 0);
    EXPECT_EQ(version.out, std::string("mirvale ") + kVersion + "\n");
  }

  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--help"}, {"help"}, {"-h"}}) {
    Outcome help = parse(words);
    EXPECT_EQ(help.parsed.exitNow, 0);
    EXPECT_THAT(help.out, StartsWith("Mirvale: mantém o arquivo de parâmetros"));
    EXPECT_THAT(help.out, HasSubstr("Uso: mirvale [OPÇÕES] [COMANDO]"));
    EXPECT_THAT(help.out, HasSubstr("Opções:"));
    // The two leading spaces and the trailing space match a name only as a listed entry, so "
    // remove " is not satisfied by the "remove-all" entry.
    for (const std::string& c : commandNames()) EXPECT_THAT(help.out, HasSubstr("  " + c + " "));
    EXPECT_EQ(help.err, "");
  }

  // Each command's help carries its usage line and the "Exemplo:" footer that NewCommand sets.
  // `help COMMAND` must produce byte-for-byte the same text.
  for (const std::string& c : commandNames()) {
    SCOPED_TRACE(c);
    Outcome sub = parse({c, "--help"});
    EXPECT_EQ(sub.parsed.exitNow, 0);
    EXPECT_THAT(sub.out, HasSubstr("Uso: mirvale " + c));
    EXPECT_THAT(sub.out, HasSubstr("Exemplo: mirvale " + c));
    EXPECT_THAT(sub.out, ::testing::EndsWith("\n"));
    EXPECT_EQ(sub.err, "");
    // `mirvale help COMMAND` is the same text.
    Outcome same = parse({"help", c});
    EXPECT_EQ(same.parsed.exitNow, 0);
    EXPECT_EQ(same.out, sub.out);
  }
}

// The output goes to a plain file, not a terminal, and the test expects it wrapped at 80 columns.
TEST(CommandLineTest, HelpFitsEightyColumnsWithoutBreakingWords) {
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--help"}, {"import", "--help"}, {"add", "--help"}}) {
    SCOPED_TRACE(::testing::PrintToString(words));
    const std::string out = parse(words).out;
    std::size_t start = 0;
    while (start < out.size()) {
      const std::size_t end = out.find('\n', start);
      const std::string line = out.substr(start, end - start);
      std::size_t columns = 0;
      // Counts code points, not bytes: a byte counts unless it is a UTF-8 continuation byte
      // (10xxxxxx). So "ç", two bytes, is one column.
      for (char ch : line) columns += (static_cast<unsigned char>(ch) & 0xC0) != 0x80 ? 1 : 0;
      EXPECT_LE(columns, 80u) << line;
      start = end + 1;
    }
    // The import's long description is there whole, its words only moved to other lines.
    if (words.front() == "import") {
      // Breaks fall only at spaces, so the hyphenated "Windows-1252;" stays whole and never ends a
      // line at its hyphen.
      EXPECT_THAT(out, HasSubstr("Windows-1252;"));
      EXPECT_THAT(out, Not(HasSubstr("Windows-\n")));
    }
  }
}

// Each case must exit 2, print nothing on out, and begin err with the message. StartsWith is used
// because some messages go on with a "Veja:" line that a case may leave out. The cases show that a
// close misspelling gets a suggestion ("lsit" gives list, "--serv" gives --serve), and that a flag
// with a value is refused even beside --help. They also show that --port takes only 0 to 65535,
// that --serve is refused before a command, and that each unexpected word is quoted.
TEST(CommandLineTest, WrongUsageSaysWhatIsWrongInPortugueseWithStatusTwo) {
  static const struct {
    std::vector<std::string> words;
    const char* message;
  } kCases[] = {
      {{"frobnicate"}, "mirvale: comando desconhecido: \"frobnicate\"\nVeja: mirvale --help\n"},
      {{"lsit"}, "mirvale: comando desconhecido: \"lsit\" (quis dizer list?)\n"},
      {{"remvoe", "X"}, "mirvale: comando desconhecido: \"remvoe\" (quis dizer remove?)\n"},
      {{"help", "imprt"},
       "mirvale help: comando desconhecido: \"imprt\" (quis dizer import?)\n"
       "Veja: mirvale help --help\n"},
      {{"--frob"}, "mirvale: opcao desconhecida: \"--frob\"\nVeja: mirvale --help\n"},
      {{"--serv"}, "mirvale: opcao desconhecida: \"--serv\" (quis dizer --serve?)\n"},
      {{"--port", "x"}, "mirvale: --port: porta invalida \"x\" (use um numero de 0 a 65535)\n"},
      {{"--port", "65536"},
       "mirvale: --port: porta invalida \"65536\" (use um numero de 0 a 65535)\n"},
      {{"add", "SP"}, "mirvale add: falta o argumento CIDADE\nVeja: mirvale add --help\n"},
      {{"add"}, "mirvale add: falta o argumento UF\n"},
      {{"add", "SP", "X", "--deploy", "nuvem"},
       "mirvale add: --deploy: valor invalido \"nuvem\" (use ONPREMISE ou CLOUD)\n"},
      {{"add", "SP", "X", "--env", "Prod"},
       "mirvale add: --env: valor invalido \"Prod\" (use Default, Demo ou Teste)\n"},
      {{"add", "SP", "X", "--deploy"}, "mirvale add: falta o valor de --deploy\n"},
      {{"add", "SP", "X", "--deplyo", "CLOUD"},
       "mirvale add: opcao desconhecida: \"--deplyo\" (quis dizer --deploy?)\n"},
      {{"list", "extra"}, "mirvale list: argumento inesperado: \"extra\"\n"},
      {{"list", "--yes"}, "mirvale list: opcao desconhecida: \"--yes\"\n"},
      {{"list", "--jsno"}, "mirvale list: opcao desconhecida: \"--jsno\" (quis dizer --json?)\n"},
      {{"remove-all", "--yes=no"}, "mirvale remove-all: --yes nao aceita valor\n"},
      {{"remove-all", "--yes=false"}, "mirvale remove-all: --yes nao aceita valor\n"},
      {{"remove-all", "--yes=0", "--help"}, "mirvale remove-all: --yes nao aceita valor\n"},
      {{"import", "--quiet=yes", "a.csv"}, "mirvale import: --quiet nao aceita valor\n"},
      {{"cities", "SP", "RJ"}, "mirvale cities: argumento inesperado: \"RJ\"\n"},
      {{"import", "-x"}, "mirvale import: opcao desconhecida: \"-x\"\n"},
      {{"import", "--dryrun"},
       "mirvale import: opcao desconhecida: \"--dryrun\" (quis dizer --dry-run?)\n"},
      {{"--serve", "list"}, "mirvale list: --serve e --port valem apenas sem comando\n"},
      {{"ufs", "search", "x"}, "mirvale ufs: argumento inesperado: \"search\" \"x\"\n"},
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
