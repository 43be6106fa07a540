/*
 * Checks ContentTypeFor on a table of names covering hashed asset names, upper-case extensions, a
 * dotted directory, a dotfile, a double extension and a name with no extension.
 */
#include "desktop/shell/content_type.h"

#include <gtest/gtest.h>

namespace mirvale::shell {
namespace {

TEST(ContentTypeForTest, Table) {
  static const struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"index.html", "text/html; charset=utf-8"},
      {"assets/index.1a2b3c4d.js", "text/javascript; charset=utf-8"},
      {"assets/index.1a2b3c4d.css", "text/css; charset=utf-8"},
      {"assets/nunito-v16-latin-regular.0f1e2d3c.woff2", "font/woff2"},
      {"assets/logo.SVG", "image/svg+xml"},
      {"favicon.ico", "image/x-icon"},
      {"assets/index.js.map", "application/json"},
      {"README", "application/octet-stream"},
      {".hidden", "application/octet-stream"},
      {"dir.v1/file", "application/octet-stream"},
      {"archive.tar.gz", "application/octet-stream"},
  };
  // The message carries the input name, so a failing row can be identified.
  for (const auto& c : cases) {
    EXPECT_EQ(ContentTypeFor(c.name), c.want) << "name " << c.name;
  }
}

}  // namespace
}  // namespace mirvale::shell
