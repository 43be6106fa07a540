#include "internal/base/ascii.h"

#include <gtest/gtest.h>

#include "internal/base/quote.h"

namespace mirvale::base {
namespace {

TEST(AsciiTest, CaseMapsOnlyTheAsciiLetters) {
  static const struct {
    std::string_view in, lower, upper;
  } cases[] = {
      {"", "", ""},
      {"Content-Type", "content-type", "CONTENT-TYPE"},
      {"@[`{", "@[`{", "@[`{"},  // the bytes just outside A-Z and a-z
      {"S\xC3\x83O \xC3\xA3", "s\xC3\x83o \xC3\xA3", "S\xC3\x83O \xC3\xA3"},  // UTF-8 kept
      {"\xC0\xE0\xFF", "\xC0\xE0\xFF", "\xC0\xE0\xFF"},  // Latin-1 letters are not ASCII
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AsciiStrToLower(c.in), c.lower) << Quote(c.in);
    std::string upper(c.in);
    for (char& ch : upper) ch = AsciiToUpper(ch);
    EXPECT_EQ(upper, c.upper) << Quote(c.in);
  }
}

TEST(AsciiTest, ComparesIgnoringAsciiCase) {
  static const struct {
    std::string_view a, b;
    bool equal, startsWith;  // EqualsIgnoreCase(a, b), StartsWithIgnoreCase(a, b)
  } cases[] = {
      {"", "", true, true},
      {"localhost", "LocalHost", true, true},
      {"head", "HEAD", true, true},
      {"header", "HEAD", false, true},
      {"hea", "head", false, false},
      {"x-mirvale-token", "X-Mirvale-Tokem", false, false},
      {"\xC3\xA1", "\xC3\x81", false, false},  // á and Á: no Unicode folding
      {"[", "{", false, false},                // 0x5B and 0x7B differ by the case bit only
      {"@", "`", false, false},
      {"abc", "", false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.equal) << Quote(c.a) << " " << Quote(c.b);
    EXPECT_EQ(EqualsIgnoreCase(c.b, c.a), c.equal) << Quote(c.b) << " " << Quote(c.a);
    EXPECT_EQ(StartsWithIgnoreCase(c.a, c.b), c.startsWith) << Quote(c.a) << " " << Quote(c.b);
  }
}

TEST(AsciiTest, StripsSpacesAndTabsAtBothEnds) {
  static const struct {
    std::string_view in, want;
  } cases[] = {
      {"", ""},
      {" \t ", ""},
      {"a", "a"},
      {"\t application/json  ", "application/json"},
      {" a b ", "a b"},                            // inner blanks stay
      {"\r\na\n", "\r\na\n"},                      // line ends are not blanks
      {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // nor is the no-break space
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StripAsciiBlanks(c.in), c.want) << Quote(c.in);
  }
}

}  // namespace
}  // namespace mirvale::base
