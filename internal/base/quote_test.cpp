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
      {"\xEF\xBB\xBFx", R"("\ufeffx")"},                                // byte-order mark
      {"\xE2\x80\xA8", R"("\u2028")"},                                  // line separator
      {"\xEE\x80\x80", R"("\ue000")"},                                  // private use
      {"\xCD\xB8", R"("\u0378")"},                                      // unassigned
      {"\xF4\x8F\xBF\xBF", R"("\U0010ffff")"},                          // noncharacter
      {"\xF0\x9F\x98\x80", "\"\xF0\x9F\x98\x80\""},                     // emoji kept
      {"a\xFF" "b", R"("a\xffb")"},                                     // invalid byte
      {"\xED\xA0\x80", R"("\xed\xa0\x80")"},                            // encoded surrogate
      {"\xC0\xAF", R"("\xc0\xaf")"},                                    // overlong "/"
      {"\xE2\x82", R"("\xe2\x82")"},                                    // truncated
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

}  // namespace
}  // namespace mirvale::base
