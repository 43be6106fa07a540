/*
 * Drives PageResources through a table of methods and addresses over a two-file set. For each case
 * it checks the status, one expected header, and that the headers don't end in a line break. For
 * the document it also checks that the bridge elements come right after <head>, ahead of the
 * page's module script.
 */
#include "desktop/shell/page_resources.h"

#include <gtest/gtest.h>

#include "desktop/shell/bridge_script.h"

namespace mirvale::shell {
namespace {

const StaticFile kFiles[] = {
    {"index.html", "text/html; charset=utf-8",
     "<!doctype html><html><head><script type=\"module\" src=\"/assets/index.1a2b3c4d.js\">"
     "</script></head><body></body></html>"},
    {"assets/index.1a2b3c4d.js", "text/javascript; charset=utf-8", "page();"},
};

TEST(PageResourcesTest, Table) {
  const BoundObject bound{"App", {{"ListUFs", 0, nullptr}}};
  const PageResources resources(kFiles, bound);
  EXPECT_EQ(PageResources::StartUri(), "https://app.mirvale.invalid/");
  // The prefix compared includes the slash after the host, so ".evil" or "x" after the host fails
  // it. Method names are compared exactly, so lowercase "get" gets 405 like POST and HEAD.
  static const struct {
    const char* method;
    const char* uri;
    int status;
    const char* body;  // nullptr: the document (checked below)
    const char* header;
  } cases[] = {
      {"GET", "https://app.mirvale.invalid/", 200, nullptr, "Cache-Control: no-cache"},
      {"GET", "https://app.mirvale.invalid/index.html?x=1", 200, nullptr,
       "Content-Security-Policy: "},
      {"GET", "https://app.mirvale.invalid/assets/index.1a2b3c4d.js", 200, "page();",
       "Cache-Control: public, max-age=31536000, immutable"},
      {"GET", "https://app.mirvale.invalid/assets/other.js", 404, "", "Content-Type: text/plain"},
      {"GET", "https://app.mirvale.invalid/../index.html", 404, "", ""},
      {"GET", "https://app.mirvale.invalid.evil/", 404, "", ""},
      {"GET", "https://app.mirvale.invalidx/", 404, "", ""},
      {"GET", "http://app.mirvale.invalid/", 404, "", ""},
      {"GET", "https://example.com/", 404, "", ""},
      {"POST", "https://app.mirvale.invalid/", 405, "", "Content-Type: text/plain"},
      {"HEAD", "https://app.mirvale.invalid/", 405, "", ""},
      {"get", "https://app.mirvale.invalid/", 405, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.uri);
    const ResourceAnswer a = resources.Answer(c.method, c.uri);
    EXPECT_EQ(a.status, c.status);
    // An empty expected header is found at position 0 of any string, so those cases check no
    // header at all.
    EXPECT_NE(a.headers.find(c.header), std::string::npos) << a.headers;
    EXPECT_EQ(a.headers.find('\n', a.headers.size() - 1), std::string::npos);  // no line end last
    if (c.body != nullptr) {
      EXPECT_EQ(a.body, c.body);
      continue;
    }
    // The bridge comes first in the head, before the page's own script.
    const std::string_view doc = a.body;
    const std::size_t head = doc.find("<head>");
    ASSERT_NE(head, std::string_view::npos);
    // Six is the length of "<head>". The expected elements are built from the same `bound`, since
    // the bridge text depends on it.
    EXPECT_EQ(doc.substr(head + 6, BridgeElements(bound).size()), BridgeElements(bound));
    EXPECT_LT(doc.find(BridgeScript()), doc.find("/assets/index.1a2b3c4d.js"));
  }
}

}  // namespace
}  // namespace mirvale::shell
