/*
 * Tests parseDotenv against tables of input text, each paired with the assignments or the exact
 * error message it must give, and tests applyDotenv against the real process environment. Parse
 * cases run through runCases, which compares the rendered form of both lists, so a failure shows
 * the whole result, its order and its empty values. Bound and error cases compare messages word
 * for word. The applyDotenv tests set variables through the base test helpers, and the fixture's
 * TearDown unsets the three names they use, so each test leaves them unset for the next.
 */
#include "internal/config/dotenv.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "internal/base/env_for_test.h"
#include "internal/base/quote.h"
#include "internal/base/system.h"

namespace mirvale::config {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Filter that accepts every key, for the tests that check the environment rules rather than the
// filtering.
bool anyKey(std::string_view) { return true; }

// One table row: a label for failure messages, the .env text, and the assignments expected in
// their order.
struct ParseCase {
  const char* name;
  std::string input;
  EnvAssignments want;
};

// Renders the assignments as {"K"="V" ...}, each key and value passed through base::Quote, so
// comparing two renderings checks order as well as contents and shows control bytes and empty
// values in a failure.
std::string show(const EnvAssignments& a) {
  std::string out = "{";
  for (const auto& [k, v] : a) out += base::Quote(k) + "=" + base::Quote(v) + " ";
  return out + "}";
}

// A parse error is reported with the case name and input, and the loop goes on, so one bad case
// does not hide the rest of the table.
void runCases(const ParseCase* cases, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const ParseCase& c = cases[i];
    auto got = parseDotenv(c.input);
    if (!got) {
      ADD_FAILURE() << c.name << ": input " << base::Quote(c.input)
                    << " failed: " << got.error().message();
      continue;
    }
    EXPECT_EQ(show(*got), show(c.want)) << c.name << ": input " << base::Quote(c.input);
  }
}

TEST(ParseDotenvTest, StatementsKeysAndSeparators) {
  // Blank and comment lines, both separators, the bytes a key may hold, the export prefix, line
  // endings and in-place replacement of a repeated key. A final line holding only a key is
  // dropped, while the same line followed by more lines is an error (see MalformedInputErrors).
  static const ParseCase cases[] = {
      {"empty file", "", {}},
      {"blank lines only", "\n  \t\n\n\r\n", {}},
      {"two lines", "A=1\nB=2\n", {{"A", "1"}, {"B", "2"}}},
      {"colon separator", "A: 1\nB:2", {{"A", "1"}, {"B", "2"}}},
      {"blanks around key and separator", "  A \t= \t 1  \n", {{"A", "1"}}},
      {"blanks inside the key stay", "MY KEY=1", {{"MY KEY", "1"}}},
      {"dots, digits, underscore, Latin-1 letters and numbers",
       "a.b_9=x\n\xE7\xB2\xBD=y",
       {{"a.b_9", "x"}, {"\xE7\xB2\xBD", "y"}}},
      {"key ending in a character whose UTF-8 holds 0xA0", "\xC3\xA0=1", {{"\xC3\xA0", "1"}}},
      {"no-break space before the key is skipped",
       "\xC2\xA0"
       "A=1",
       {{"A", "1"}}},
      {"export keyword", "export A=1\nexport\tB=2", {{"A", "1"}, {"B", "2"}}},
      {"export without a blank is part of the key",
       "exportA=1\nexport=2",
       {{"exportA", "1"}, {"export", "2"}}},
      {"CR LF read as LF", "A=1\r\nB='x\r\ny'\r\n", {{"A", "1"}, {"B", "x\ny"}}},
      {"lone CR ends an unquoted value", "A=1\rB=2", {{"A", "1"}, {"B", "2"}}},
      {"comment lines", "# top\nA=1\n   # indented\nB=2\n#last", {{"A", "1"}, {"B", "2"}}},
      {"empty values", "A=\nB=  \nC=", {{"A", ""}, {"B", ""}, {"C", ""}}},
      {"later assignment replaces in place", "A=1\nB=2\nA=3", {{"A", "3"}, {"B", "2"}}},
      {"final key-only line ignored", "A=1\nTAIL", {{"A", "1"}}},
      {"final export key-only line ignored", "A=1\nexport TAIL", {{"A", "1"}}},
      {"statement after a closing quote",
       "A=\"x\" B=2\nC='y' # note",
       {{"A", "x"}, {"B", "2"}, {"C", "y"}}},
  };
  runCases(cases, std::size(cases));
}

TEST(ParseDotenvTest, UnquotedValues) {
  // Backslashes and quotes stay as written; an inline comment is cut only at a "#" that follows a
  // blank, and at the last such one, so "x #y #z" keeps "x #y".
  static const ParseCase cases[] = {
      {"backslashes are literal",
       "QUORVANE_XML_PATH=D:\\dados\\params.xml",
       {{"QUORVANE_XML_PATH", "D:\\dados\\params.xml"}}},
      {"inline comment after a blank", "A=x # note", {{"A", "x"}}},
      {"inline comment after a tab", "A=x\t#note", {{"A", "x"}}},
      {"hash without a blank before it stays", "A=x#y", {{"A", "x#y"}}},
      {"cut at the last hash after a blank", "A=x #y #z", {{"A", "x #y"}}},
      {"hash at the start of the value stays", "A= #c", {{"A", "#c"}}},
      {"quotes inside the value stay", "A=it's \"x\"", {{"A", "it's \"x\""}}},
      {"trailing blanks trimmed", "A=a b \t\xC2\xA0\n", {{"A", "a b"}}},
  };
  runCases(cases, std::size(cases));
}

TEST(ParseDotenvTest, QuotedValues) {
  // Double quotes turn \n into LF and drop other backslashes, so C:\novo\p.xml becomes "C:", LF,
  // "ovop.xml". Single quotes keep every byte, and a quote after a backslash does not close them:
  // 'it\'s' keeps the backslash and both quotes inside.
  static const ParseCase cases[] = {
      {"double quotes: \\n and other backslashes",
       R"(QUORVANE_XML_PATH="C:\novo\p.xml")",
       {{"QUORVANE_XML_PATH", "C:\novop.xml"}}},
      {"double quotes: doubled backslash", R"(A="C:\\dados\\p.xml")", {{"A", "C:\\dados\\p.xml"}}},
      {"double quotes: \\r", R"(A="x\ry")", {{"A", "x\ry"}}},
      {"double quotes: escaped quotes", R"(A="say \"hi\"")", {{"A", "say \"hi\""}}},
      {"double quotes: escaped quote at the end", R"(A="a\"")", {{"A", "a\""}}},
      {"double quotes: hash kept", "A=\"x # y\"", {{"A", "x # y"}}},
      {"double quotes: multi-line", "A=\"x\ny\"\nB=1", {{"A", "x\ny"}, {"B", "1"}}},
      {"single quotes literal", R"(A='C:\novo\p.xml')", {{"A", R"(C:\novo\p.xml)"}}},
      {"single quotes multi-line",
       "A='line 1\nline 2'\nB=2",
       {{"A", "line 1\nline 2"}, {"B", "2"}}},
      {"single quotes: escaped quote does not close", R"(A='it\'s')", {{"A", R"(it\'s)"}}},
      {"blanks inside quotes kept", "A='  x  '", {{"A", "  x  "}}},
      {"empty quotes", "A=''\nB=\"\"", {{"A", ""}, {"B", ""}}},
  };
  runCases(cases, std::size(cases));
}

TEST(ParseDotenvTest, Substitution) {
  // References see only earlier statements of the same file, the latest value of a repeated key,
  // never the process environment. A lower-case name such as $a stays literal, an unknown
  // upper-case one vanishes, and \$ keeps the dollar while other backslashes of an unquoted value
  // stay.
  static const ParseCase cases[] = {
      {"$NAME and ${NAME}", "A=1\nB=$A\nC=${A}x", {{"A", "1"}, {"B", "1"}, {"C", "1x"}}},
      {"double-quoted value substitutes", "A=1\nB=\"<$A>\"", {{"A", "1"}, {"B", "<1>"}}},
      {"single-quoted value does not", "A=1\nB='$A'", {{"A", "1"}, {"B", "$A"}}},
      {"unknown name gives nothing", "B=x$NOPE.y", {{"B", "x.y"}}},
      {"later statements are not seen", "B=$A\nA=1", {{"B", ""}, {"A", "1"}}},
      {"latest earlier value is used", "A=1\nA=2\nB=$A", {{"A", "2"}, {"B", "2"}}},
      {"process environment is not consulted", "B=$HOME$PATH", {{"B", ""}}},
      {"backslash keeps the dollar literal",
       "A=1\nB=\\$A\nC=\"\\${A}\"",
       {{"A", "1"}, {"B", "$A"}, {"C", "${A}"}}},
      {"names are upper case, digits, underscore",
       "A_1=x\nB=$A_1-$a",
       {{"A_1", "x"}, {"B", "x-$a"}}},
      {"a lone dollar stays", "A=$ ${} cost$", {{"A", "$ ${} cost$"}}},
      {"Windows path with a dollar share", R"(A=\\srv\c\$x)", {{"A", R"(\\srv\c$x)"}}},
  };
  runCases(cases, std::size(cases));
}

// References can double a value at every line: seven lines of a 401-byte file would otherwise
// reach gigabytes. Each value and all of them together are bounded as they are built.
TEST(ParseDotenvTest, SubstitutionIsBounded) {
  // Line Ai holds "$A(i-1)$A(i-1)" in double quotes, so Ai is first * 2^i bytes: with first 64,
  // A10 is 65536 bytes, exactly the bound, and A11 would be 131072.
  auto doubling = [](int lines, std::size_t first) {
    std::string text = "A0=" + std::string(first, 'x') + "\n";
    for (int i = 1; i < lines; ++i) {
      const std::string prev = "$A" + std::to_string(i - 1);
      text += "A" + std::to_string(i) + "=\"" + prev + prev + "\"\n";
    }
    return text;
  };
  // In the third case the doubled lines are empty (first is 0) and C=$B$B would be 120000 bytes.
  // In the fourth, 21 values of 60000 bytes make 1260000 bytes, past 1048576, though each is
  // within 65536.
  static const struct {
    const char* name;
    std::string text;
    const char* error;  // "" for success
  } cases[] = {
      {"within the bound", doubling(11, 64), ""},
      {"one value over it", doubling(12, 64), "value of \"A11\" longer than 65536 bytes"},
      {"seven lines of a small file",
       doubling(7, 0) + "B=" + std::string(60000, 'y') + "\nC=$B$B\n",
       "value of \"C\" longer than 65536 bytes"},
      {"many values each within it",
       [] {
         std::string text = "V=" + std::string(60000, 'v') + "\n";
         for (int i = 0; i < 20; ++i) text += "W" + std::to_string(i) + "=$V\n";
         return text;
       }(),
       "values longer than 1048576 bytes in all"},
  };
  for (const auto& c : cases) {
    auto got = parseDotenv(c.text);
    if (*c.error == '\0') {
      // The streamed message is evaluated only when the expectation fails, so got.error() is read
      // only when there is an error.
      EXPECT_TRUE(got.has_value()) << c.name << ": " << got.error().message();
    } else {
      // ASSERT_FALSE returns from the whole test when a case parses, so the error() below is never
      // read from a value.
      ASSERT_FALSE(got.has_value()) << c.name;
      EXPECT_EQ(got.error().message(), c.error) << c.name;
    }
  }
}

TEST(ParseDotenvTest, MalformedInputErrors) {
  // Messages quote the faulty line from the key on (after any export), cut to 80 characters
  // counted as characters, not bytes: "K-" and 78 x's make 80, and so do "K-", 40 x's and 38
  // two-byte characters. An unterminated value is quoted from its opening quote: one quote and 79
  // y's.
  static const struct {
    const char* name;
    std::string input;
    std::string want;
  } cases[] = {
      // Only the faulty line is quoted: the lines after it may hold secrets.
      {"line without separator before other lines", "A=1\nNOSEP\nDB_PASSWORD=hunter2\n",
       R"(unexpected character "\n" in variable name near "NOSEP")"},
      {"bad key in the middle of its line", "A=1\nB-C=hunter2\nD=3\n",
       R"(unexpected character "-" in variable name near "B-C=hunter2")"},
      {"line cut to 80 characters", "K-" + std::string(100, 'x') + "\nSECRET=1\n",
       R"(unexpected character "-" in variable name near "K-)" + std::string(78, 'x') + "\""},
      {"cut counts characters, not bytes",
       "K-" + std::string(40, 'x') +
           [] {
             std::string s;
             for (int i = 0; i < 50; ++i) s += "\xC3\xA9";  // é
             return s;
           }(),
       "unexpected character \"-\" in variable name near \"K-" + std::string(40, 'x') +
           [] {
             std::string s;
             for (int i = 0; i < 38; ++i) s += "\xC3\xA9";
             return s;
           }() +
           "\""},
      {"byte-order mark", "\xEF\xBB\xBFQUORVANE_XML_PATH=x.xml\n",
       "unexpected character \"\xC2\xBB\" in variable name near "
       R"("\ufeffQUORVANE_XML_PATH=x.xml")"},
      {"UTF-8 key judged byte by byte", "\xC3\xA7=1",  // "ç": C3 is "Ã", A7 is "§"
       "unexpected character \"\xC2\xA7\" in variable name near \"\xC3\xA7=1\""},
      {"hyphen in key", "A-B=1", R"(unexpected character "-" in variable name near "A-B=1")"},
      {"near starts after export", "export BAD!=1",
       R"(unexpected character "!" in variable name near "BAD!=1")"},
      {"export followed by a line feed", "export\nA=1",
       R"(unexpected character "\n" in variable name near "export")"},
      {"NUL byte", std::string("A\0=1", 4),
       R"(unexpected character "\x00" in variable name near "A\x00=1")"},
      {"C1 control byte, invalid UTF-8 in the rest", "A\x80=\xFF",
       R"(unexpected character "\u0080" in variable name near "A\x80=\xff")"},
      {"soft hyphen byte", "A\xAD",
       R"(unexpected character "\u00ad" in variable name near "A\xad")"},
      {"unterminated double quote", "A=1\nB=\"abc\nC=2\n", "unterminated quoted value \"abc"},
      {"unterminated quote cut to 80 characters", "B='" + std::string(100, 'y') + "\nC=2\n",
       "unterminated quoted value '" + std::string(79, 'y')},
      {"unterminated single quote at end", "B='x\\'", "unterminated quoted value 'x\\'"},
      {"lone quote", "B=\"", "unterminated quoted value \""},
      {"export and blanks at the end", "A=1\nexport \t ", "zero length string"},
  };
  for (const auto& c : cases) {
    auto got = parseDotenv(c.input);
    // A case that parses is itself a failure; the assignments it produced are shown and the rest
    // of the table still runs.
    if (got) {
      ADD_FAILURE() << c.name << ": parsed as " << show(*got);
      continue;
    }
    EXPECT_EQ(got.error().message(), c.want) << c.name;
  }
}

// Environment changes are process-wide: each test unsets what it set.
class ApplyDotenvTest : public ::testing::Test {
 protected:
  // TearDown runs after every test, pass or fail, so no variable set here outlives its test.
  void TearDown() override {
    for (const char* k : {"MIRVALE_T_A", "MIRVALE_T_B", "MIRVALE_T_C"}) base::UnsetEnvForTest(k);
  }
};

TEST_F(ApplyDotenvTest, SetsOnlyVariablesThatAreAbsent) {
  base::SetEnvForTest("MIRVALE_T_A", "");  // present though empty: keeps its value
  base::SetEnvForTest("MIRVALE_T_B", "env");
  // A is present though empty and B is set, so both keep their values; only the absent C is taken
  // from the list.
  applyDotenv({{"MIRVALE_T_A", "file"}, {"MIRVALE_T_B", "file"}, {"MIRVALE_T_C", "file"}}, anyKey);
  EXPECT_EQ(base::GetEnv("MIRVALE_T_A"), "");
  EXPECT_EQ(base::GetEnv("MIRVALE_T_B"), "env");
  EXPECT_EQ(base::GetEnv("MIRVALE_T_C"), "file");
  // An empty value from the file sets the variable empty: it is not a removal.
  base::UnsetEnvForTest("MIRVALE_T_C");
  applyDotenv({{"MIRVALE_T_C", ""}}, anyKey);
  EXPECT_EQ(base::GetEnv("MIRVALE_T_C"), "");
}

TEST_F(ApplyDotenvTest, SkipsWhatCannotBeSet) {
  // The empty key and the value holding a NUL are skipped without being reported: the returned
  // list names only keys the filter refused, so it is empty. A stays unset, while B, after them,
  // is still applied.
  EXPECT_THAT(
      applyDotenv({{"", "x"}, {"MIRVALE_T_A", std::string("a\0b", 3)}, {"MIRVALE_T_B", "ok"}},
                  anyKey),
      IsEmpty());
  EXPECT_EQ(base::GetEnv("MIRVALE_T_A"), std::nullopt);
  EXPECT_EQ(base::GetEnv("MIRVALE_T_B"), "ok");
}

TEST_F(ApplyDotenvTest, KeysTheFilterRefusesAreNamedAndNotSet) {
  auto onlyA = [](std::string_view key) { return key == "MIRVALE_T_A"; };
  // Refused keys come back in the order of the assignments, B before C, and none of them is set.
  EXPECT_THAT(
      applyDotenv({{"MIRVALE_T_B", "b"}, {"MIRVALE_T_A", "a"}, {"MIRVALE_T_C", "c"}}, onlyA),
      ElementsAre("MIRVALE_T_B", "MIRVALE_T_C"));
  EXPECT_EQ(base::GetEnv("MIRVALE_T_A"), "a");
  EXPECT_EQ(base::GetEnv("MIRVALE_T_B"), std::nullopt);
  EXPECT_EQ(base::GetEnv("MIRVALE_T_C"), std::nullopt);
}

}  // namespace
}  // namespace mirvale::config
