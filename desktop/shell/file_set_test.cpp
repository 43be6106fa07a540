/*
 * Exercises ResolvePath and PercentDecode against a small fixed set. Valid targets with queries,
 * fragments and escapes must reach the right file. Dot-segment, empty-segment, back-slash, NUL,
 * double-encoded and malformed variants must resolve to nothing, even where they would otherwise
 * land on a real file.
 */
#include "desktop/shell/file_set.h"

#include <gtest/gtest.h>

namespace mirvale::shell {
namespace {

// "assets/a b.css" gives the %20 case a real target, and the hashed name gives the %2E case one.
const StaticFile kFiles[] = {
    {"index.html", "text/html; charset=utf-8", "<html></html>"},
    {"assets/index.1a2b3c4d.js", "text/javascript; charset=utf-8", "js"},
    {"assets/a b.css", "text/css; charset=utf-8", "css"},
    {"favicon.ico", "image/x-icon", "ico"},
};

TEST(ResolvePathTest, Table) {
  static const struct {
    const char* target;
    const char* want;  // nullptr: not found
  } cases[] = {
      {"/", "index.html"},
      {"/index.html", "index.html"},
      {"/?token=abc", "index.html"},
      {"/index.html?token=abc#top", "index.html"},
      {"/assets/index.1a2b3c4d.js", "assets/index.1a2b3c4d.js"},
      {"/assets/index.1a2b3c4d.js?v=1", "assets/index.1a2b3c4d.js"},
      {"/assets/index%2E1a2b3c4d.js", "assets/index.1a2b3c4d.js"},
      {"/assets/a%20b.css", "assets/a b.css"},
      {"/favicon.ico", "favicon.ico"},
      // Names not in the set.
      {"", nullptr},
      {"index.html", nullptr},
      {"/assets/", nullptr},
      {"/assets/missing.js", nullptr},
      {"/assets", nullptr},
      {"/ASSETS/index.1a2b3c4d.js", nullptr},
      // Dot segments, raw and encoded, even where they would land on a real file.
      {"/assets/../index.html", nullptr},
      {"/assets/./index.1a2b3c4d.js", nullptr},
      {"/./index.html", nullptr},
      {"/..", nullptr},
      {"/../etc/passwd", nullptr},
      {"/assets/%2e%2e/index.html", nullptr},
      {"/assets/%2E%2E/index.html", nullptr},
      {"/assets/..%2findex.html", nullptr},
      {"/assets%2f..%2findex.html", nullptr},
      {"/%2e%2e/%2e%2e/etc/passwd", nullptr},
      {"/assets/%252e%252e/index.html", nullptr},
      {"//index.html", nullptr},
      {"/assets//index.1a2b3c4d.js", nullptr},
      {"/assets\\..\\index.html", nullptr},
      {"/assets/%5c..%5cindex.html", nullptr},
      {"/index.html%00.js", nullptr},
      {"/index.html%00", nullptr},
      // Malformed escapes.
      {"/index.html%", nullptr},
      {"/index.html%2", nullptr},
      {"/%zzindex.html", nullptr},
  };
  for (const auto& c : cases) {
    const StaticFile* got = ResolvePath(kFiles, c.target);
    if (c.want == nullptr) {
      // gtest evaluates the streamed message only when the expectation fails, which happens only
      // when got is not null, so got->path is safe to read here.
      EXPECT_EQ(got, nullptr) << "target " << c.target << " resolved to " << got->path;
    } else {
      // ASSERT_NE ends the test before got->path could be read through a null pointer.
      ASSERT_NE(got, nullptr) << "target " << c.target;
      EXPECT_EQ(got->path, c.want) << "target " << c.target;
    }
  }
}

// With no files even "/" finds nothing, since the index is looked up through the same FindFile.
TEST(ResolvePathTest, EmptySetFindsNothing) {
  EXPECT_EQ(ResolvePath({}, "/"), nullptr);
  EXPECT_EQ(ResolvePath({}, "/index.html"), nullptr);
}

// The "%252e" row decodes to "%2e" and no further, which is why "/assets/%252e%252e/index.html"
// stays a plain, unknown segment rather than a dot segment.
TEST(PercentDecodeTest, Table) {
  static const struct {
    const char* in;
    const char* want;  // nullptr: malformed
  } cases[] = {
      {"", ""},         {"abc", "abc"},   {"%41%62", "Ab"},
      {"%2e%2E", ".."}, {"%252e", "%2e"},  // decoded once only
      {"a%20", "a "},   {"%", nullptr},   {"a%4", nullptr},
      {"%g1", nullptr}, {"%1g", nullptr},
  };
  for (const auto& c : cases) {
    const std::optional<std::string> got = PercentDecode(c.in);
    if (c.want == nullptr) {
      EXPECT_FALSE(got.has_value()) << "input " << c.in;
    } else {
      ASSERT_TRUE(got.has_value()) << "input " << c.in;
      EXPECT_EQ(*got, c.want) << "input " << c.in;
    }
  }
  // Checked outside the table because a const char* entry would stop at the NUL; the three-byte
  // std::string keeps it.
  const std::optional<std::string> nul = PercentDecode("a%00b");
  ASSERT_TRUE(nul.has_value());
  EXPECT_EQ(*nul, std::string("a\0b", 3));
}

}  // namespace
}  // namespace mirvale::shell
