#include "internal/base/quote.h"

#include <gtest/gtest.h>

namespace mirvale::base {
namespace {

TEST(QuoteTest, EscapesLikeTheErrorTextsNeed) {
  static const struct {
    std::string in;
    const char* want;
  } cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\0\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      {"S\xC3\xA3o Paulo \xC2\xBB", "\"S\xC3\xA3o Paulo \xC2\xBB\""},  // printable UTF-8 kept
      {"\xC2\x85|\xC2\xA0|\xC2\xAD", R"("\u0085|\u00a0|\u00ad")"},     // NEL, NBSP, soft hyphen
      {"\xEF\xBB\xBFx", R"("\ufeffx")"},                               // byte-order mark
      {"\xE2\x80\xA8", R"("\u2028")"},                                 // line separator
      {"\xEE\x80\x80", R"("\ue000")"},                                 // private use
      {"\xCD\xB8", R"("\u0378")"},                                     // unassigned
      {"\xF4\x8F\xBF\xBF", R"("\U0010ffff")"},                         // noncharacter
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},                    // emoji kept
      {"a\xFF"
       "b",
       R"("a\xffb")"},                        // invalid byte
      {"\xED\xA0\x80", R"("\xed\xa0\x80")"},  // encoded surrogate
      {"\xC0\xAF", R"("\xc0\xaf")"},          // overlong "/"
      {"\xE2\x82", R"("\xe2\x82")"},          // truncated
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Quote(c.in), c.want) << "input: " << Quote(c.in);
  }
}

TEST(QuoteTest, Latin1CharOfAByte) {
  EXPECT_EQ(Latin1Char('\n'), "\n");
  EXPECT_EQ(Latin1Char('-'), "-");
  EXPECT_EQ(Latin1Char(0xBB), "\xC2\xBB");  // »
  EXPECT_EQ(Latin1Char(0xFF), "\xC3\xBF");  // ÿ
  EXPECT_EQ(Quote(Latin1Char(0x85)), R"("\u0085")");
}

// The forms the geocoder's transport errors rely on.
TEST(QuoteTest, UrlsHeadersAndServerTexts) {
  EXPECT_EQ(Quote("http://x/a?b=1"), "\"http://x/a?b=1\"");
  EXPECT_EQ(Quote("a\"b\\c\n\t\x01"), "\"a\\\"b\\\\c\\n\\t\\x01\"");
  EXPECT_EQ(Quote("S\xC3\xA3o \xFF"), "\"S\xC3\xA3o \\xff\"");
  EXPECT_EQ(Quote("\xC2\x85"), "\"\\u0085\"");
}

// The forms of outside text in each kind of output, over the texts a hostile file or setting
// holds: plain output shows the text itself or quoted, a sink that must keep one line escapes
// only what is not printable, JSON escapes those characters as \u escapes.
TEST(QuoteTest, OutsideTextInEachKindOfOutput) {
  static const struct {
    std::string in;
    bool needsQuoting;
    const char* shown;
    const char* oneLine;
  } cases[] = {
      {"GOIANIA - GO - CLOUD", false, "GOIANIA - GO - CLOUD", "GOIANIA - GO - CLOUD"},
      {"S\xC3\xA3o Paulo", false, "S\xC3\xA3o Paulo", "S\xC3\xA3o Paulo"},
      {"", false, "", ""},
      {"a\nb", true, R"("a\nb")", R"(a\nb)"},
      {"a\"b", true, R"("a\"b")", "a\"b"},
      {"a\\b", true, R"("a\\b")", "a\\b"},
      {"esc\x1b[2J", true, R"("esc\x1b[2J")", R"(esc\x1b[2J)"},
      {"csi\xC2\x9B", true, R"("csi\u009b")", R"(csi\u009b)"},
      {"rlo\xE2\x80\xAE", true, R"("rlo\u202e")", R"(rlo\u202e)"},
      {"del\x7f", true, R"("del\x7f")", R"(del\x7f)"},
      {"bad\xFF", true, R"("bad\xff")", R"(bad\xff)"},
      {"tab\there", true, R"("tab\there")", R"(tab\there)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Quote(c.in));
    EXPECT_EQ(NeedsQuoting(c.in), c.needsQuoting);
    EXPECT_EQ(Shown(c.in), c.shown);
    EXPECT_EQ(OneLine(c.in), c.oneLine);
  }
}

TEST(QuoteTest, JsonPrintableEscapesWhatATerminalMustNotGet) {
  static const struct {
    std::string in;
    std::string want;
  } cases[] = {
      {R"({"label":"GOIANIA"})", R"({"label":"GOIANIA"})"},
      {"{\"label\":\"S\xC3\xA3o Paulo \xE2\x82\xAC\"}",
       "{\"label\":\"S\xC3\xA3o Paulo \xE2\x82\xAC\"}"},
      {"[\"\xC2\x9B"
       "31m\"]",
       R"(["\u009b31m"])"},
      {"[\"a\xE2\x80\xAE"
       "b\"]",
       R"(["a\u202eb"])"},
      {"[\"\x7f\"]", R"(["\u007f"])"},
      {"[\"\xF3\xA0\x80\x81\"]", R"(["\udb40\udc01"])"},     // U+E0001, a format character
      {"[\"\xF0\x9F\x98\x80\"]", "[\"\xF0\x9F\x98\x80\"]"},  // emoji kept
  };
  for (const auto& c : cases) EXPECT_EQ(JsonPrintable(c.in), c.want) << c.want;
}

TEST(QuoteTest, QuoteCutKeepsAPrefixOfLongTexts) {
  EXPECT_EQ(QuoteCut("abc", 3), R"("abc")");
  EXPECT_EQ(QuoteCut("abcd", 3), R"("abc"...)");
  EXPECT_EQ(QuoteCut("\n\n\n\n", 2), R"("\n\n"...)");
  EXPECT_EQ(QuoteCut("\xC3\xA3\xC3\xA3", 1), "\"\xC3\xA3\"...");  // characters, not bytes
  EXPECT_EQ(QuoteCut(std::string(1 << 20, 'x'), 80).size(), 85u);
}

}  // namespace
}  // namespace mirvale::base
