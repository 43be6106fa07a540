// The compiled-in page: the document is there, every file it refers to under /assets/ is in the
// set, and the set is exactly what dist/ holds.
#include "desktop/frontend/frontend_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "desktop/shell/file_set.h"

namespace mirvale::frontend {
namespace {

TEST(FrontendFilesTest, TheDocumentAndEverythingItRefersTo) {
  const auto files = FrontendFiles();
  const shell::StaticFile* index = shell::ResolvePath(files, "/");
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(index->contentType, "text/html; charset=utf-8");
  const std::string html(index->data);
  static const std::regex kRef(R"re((?:src|href)="(/assets/[^"]+)")re");
  int refs = 0;
  for (auto it = std::sregex_iterator(html.begin(), html.end(), kRef); it != std::sregex_iterator();
       ++it) {
    ++refs;
    EXPECT_NE(shell::ResolvePath(files, (*it)[1].str()), nullptr) << (*it)[1].str();
  }
  EXPECT_GE(refs, 2) << "the document names its script and its style sheet";
}

// The document, one script, one style sheet and the font, each asset named with a hex hash.
TEST(FrontendFilesTest, AssetNamesCarryHexHashes) {
  static const std::regex kNames[] = {
      std::regex(R"(index\.html)"),
      std::regex(R"(assets/index\.[0-9a-f]{8}\.js)"),
      std::regex(R"(assets/index\.[0-9a-f]{8}\.css)"),
      std::regex(R"(assets/nunito-v16-latin-regular\.[0-9a-f]{8}\.woff2)"),
  };
  const auto files = FrontendFiles();
  ASSERT_EQ(files.size(), std::size(kNames));
  const shell::StaticFile* byKind[std::size(kNames)] = {};
  for (const shell::StaticFile& file : files) {
    for (std::size_t k = 0; k < std::size(kNames); ++k) {
      if (std::regex_match(std::string(file.path), kNames[k])) byKind[k] = &file;
    }
  }
  for (std::size_t k = 0; k < std::size(kNames); ++k) {
    ASSERT_NE(byKind[k], nullptr) << "no file of kind " << k;
  }
  // The style sheet names the font by its hashed name, so it is served from the program.
  const std::string css(byKind[2]->data);
  EXPECT_NE(css.find("url(/" + std::string(byKind[3]->path) + ")"), std::string::npos);
  EXPECT_EQ(byKind[3]->contentType, "font/woff2");
}

TEST(FrontendFilesTest, MatchesTheDistFolder) {
  std::size_t count = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(MIRVALE_FRONTEND_DIST)) {
    if (e.is_regular_file()) ++count;
  }
  EXPECT_EQ(FrontendFiles().size(), count) << "rebuild after changing dist/";
}

}  // namespace
}  // namespace mirvale::frontend
