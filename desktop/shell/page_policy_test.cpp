/*
 * Checks the document's Content-Security-Policy as a set of directives, so their order and spacing
 * don't matter but an extra or missing directive does. It also checks the Cache-Control choice
 * against a table of paths, some hash-named and some not.
 */
#include "desktop/shell/page_policy.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "bridge_js.h"

namespace mirvale::shell {
namespace {

// Directive name -> its sources, as a browser splits the header.
std::map<std::string, std::string> directives(const std::string& policy) {
  // Splits on ';', trims the leading spaces, and takes the first word as the name and the rest as
  // its sources. For example, "default-src 'none'; img-src 'self' data:" becomes {default-src:
  // 'none', img-src: 'self' data:}. A name with no sources maps to "", and a repeated name keeps
  // its last value.
  std::map<std::string, std::string> out;
  std::stringstream in(policy);
  std::string part;
  while (std::getline(in, part, ';')) {
    part.erase(0, part.find_first_not_of(' '));
    const std::size_t space = part.find(' ');
    out[part.substr(0, space)] = space == std::string::npos ? "" : part.substr(space + 1);
  }
  return out;
}

TEST(DocumentPolicyTest, OnlyTheOwnOriginAndTheOneInlineScript) {
  const std::string policy = DocumentPolicy();
  const std::map<std::string, std::string> want = {
      {"default-src", "'none'"},
      {"script-src", "'self' 'sha256-" + std::string(generated::kBridgeScriptSha256) + "'"},
      {"style-src", "'self'"},
      {"font-src", "'self'"},
      {"img-src", "'self' data:"},
      {"connect-src", "'self'"},
      {"object-src", "'none'"},
      {"base-uri", "'none'"},
      {"form-action", "'none'"},
      {"frame-ancestors", "'none'"},
  };
  // Comparing whole maps fails on any directive added or dropped, not only on a changed one; the
  // policy text is printed to help read the failure.
  EXPECT_EQ(directives(policy), want) << policy;
}

TEST(CacheControlTest, OnlyHashedAssetsAreKept) {
  constexpr std::string_view kForGood = "public, max-age=31536000, immutable";
  static const struct {
    const char* path;
    std::string_view want;
  } cases[] = {
      {"index.html", "no-cache"},
      {"assets/index.1a2b3c4d.js", kForGood},
      {"assets/index.1a2b3c4d.css", kForGood},
      {"assets/nunito-v16-latin-regular.0f9e8d7c.woff2", kForGood},
      {"assets/app.js", "no-cache"},
      {"assets/index.1a2b3c4.js", "no-cache"},   // seven digits
      {"assets/index.1A2B3C4D.js", "no-cache"},  // the build writes lowercase
      {"assets/index.1a2b3c4g.js", "no-cache"},
      {"assets/.1a2b3c4d.js", "no-cache"},     // no stem
      {"assets/index.1a2b3c4d.", "no-cache"},  // no extension
      {"assets/index1a2b3c4d.js", "no-cache"},
      {"index.1a2b3c4d.html", "no-cache"},  // not an asset
      {"assets/x/index.1a2b3c4d.js", "no-cache"},
  };
  for (const auto& c : cases) EXPECT_EQ(CacheControl(c.path), c.want) << c.path;
}

}  // namespace
}  // namespace mirvale::shell
