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

TEST(FrontendFilesTest, MatchesTheDistFolder) {
  std::size_t count = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(MIRVALE_FRONTEND_DIST)) {
    if (e.is_regular_file()) ++count;
  }
  EXPECT_EQ(FrontendFiles().size(), count) << "rebuild after changing dist/";
}

}  // namespace
}  // namespace mirvale::frontend
