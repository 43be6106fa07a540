#include "internal/config/path_clean.h"

#include <gtest/gtest.h>

#include "internal/config/config_internal.h"

namespace mirvale::config {
namespace {

TEST(WindowsPathTest, AbsoluteOrCleaned) {
  // want: the path as the configuration keeps it (absolute paths unchanged, others cleaned).
  static const struct {
    const char* in;
    bool abs;
    const char* want;
  } cases[] = {
      {R"(./data//params.xml)", false, R"(data\params.xml)"},
      {R"(a/../../b.xml)", false, R"(..\b.xml)"},
      {R"(.\sub\..\p.xml)", false, R"(p.xml)"},
      {R"(\\srv\share\p.xml)", true, R"(\\srv\share\p.xml)"},
      {R"(//srv/share/../p.xml)", true, R"(//srv/share/../p.xml)"},
      {R"(C:\dados\..\p.xml)", true, R"(C:\dados\..\p.xml)"},
      {R"(c:/dados/p.xml)", true, R"(c:/dados/p.xml)"},
      {R"(C:x)", false, R"(C:x)"},
      {R"(C:sub\..\x)", false, R"(C:x)"},
      {R"(C:..\x)", false, R"(C:..\x)"},
      {R"(C:)", false, R"(C:.)"},
      {R"(\x)", false, R"(\x)"},
      {R"(\..\..\x)", false, R"(\x)"},
      {R"(x\y\)", false, R"(x\y)"},
      {R"(a\b\..\..\..\..\c)", false, R"(..\..\c)"},
      {R"(a\\\b)", false, R"(a\b)"},
      {"", false, "."},
      {".", false, "."},
      {R"(a\..)", false, "."},
      {"..", false, ".."},
      {R"(\)", false, R"(\)"},
      {"Quorvane.xml", false, "Quorvane.xml"},
      // A relative result must not read as a drive: ".\" goes in front of a colon in the
      // first element when there is no drive prefix.
      {R"(a/../c:)", false, R"(.\c:)"},
      {R"(a/../c:/x)", false, R"(.\c:\x)"},
      {R"(ab:c)", false, R"(.\ab:c)"},
      {R"(1:x)", false, R"(.\1:x)"},
      {R"(x/y:z)", false, R"(x\y:z)"},
      {R"(\x:y)", false, R"(\x:y)"},
      // ...nor as an NT object path.
      {R"(\a\..\??\c:\x)", false, R"(\.\??\c:\x)"},
      {R"(\??\c:\x)", false, R"(\.\??\c:\x)"},
      {R"(\??x)", false, R"(\??x)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isWindowsAbs(c.in), c.abs) << c.in;
    const std::string got = isWindowsAbs(c.in) ? std::string(c.in) : cleanWindowsPath(c.in);
    EXPECT_EQ(got, c.want) << c.in;
#ifdef _WIN32
    EXPECT_EQ(resolveXMLPath(c.in), c.want) << c.in;  // the rule the configuration lives by here
#endif
    // Cleaning is idempotent.
    EXPECT_EQ(cleanWindowsPath(cleanWindowsPath(c.in)), cleanWindowsPath(c.in)) << c.in;
  }
}

TEST(PosixPathTest, AbsoluteOrCleaned) {
  static const struct {
    const char* in;
    bool abs;
    const char* want;
  } cases[] = {
      {"./data//params.xml", false, "data/params.xml"},
      {"a/../../b.xml", false, "../b.xml"},
      {"sub/./p.xml/", false, "sub/p.xml"},
      {"a/b/../../../../c", false, "../../c"},
      {"", false, "."},
      {"a/..", false, "."},
      {"..", false, ".."},
      {"/srv//x/../p.xml", true, "/srv//x/../p.xml"},
      {"/", true, "/"},
      // Backslashes and colons are ordinary characters here.
      {R"(.\sub\..\p.xml)", false, R"(.\sub\..\p.xml)"},
      {R"(D:\dados\params.xml)", false, R"(D:\dados\params.xml)"},
      {"a/../c:", false, "c:"},
      {"   ", false, "   "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isPosixAbs(c.in), c.abs) << c.in;
    const std::string got = isPosixAbs(c.in) ? std::string(c.in) : cleanPosixPath(c.in);
    EXPECT_EQ(got, c.want) << c.in;
#ifndef _WIN32
    EXPECT_EQ(resolveXMLPath(c.in), c.want) << c.in;  // the rule the configuration lives by here
#endif
  }
  static const struct {
    const char* in;
    const char* want;
  } rooted[] = {{"/..", "/"}, {"/a/../../b", "/b"}, {"//a//b/", "/a/b"}, {"/./a/.", "/a"}};
  for (const auto& c : rooted) EXPECT_EQ(cleanPosixPath(c.in), c.want) << c.in;
}

}  // namespace
}  // namespace mirvale::config
