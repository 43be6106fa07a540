// The generator's output, compiled, holds every file of its directory byte for byte (NUL bytes,
// quotes, back-slashes, "??" sequences, escapes followed by digits, empty files, sub-folders),
// sorted by path and typed by extension.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "desktop/shell/content_type.h"
#include "desktop/shell/shell.h"
#include "internal/base/read_file.h"

namespace mirvale::embedtest {
std::span<const shell::StaticFile> TestFiles();
}

namespace mirvale::shell {
namespace {

TEST(EmbedFilesTest, HoldsEveryFileByteForByte) {
  const std::filesystem::path dir = MIRVALE_EMBED_TESTDATA;
  const std::span<const StaticFile> files = embedtest::TestFiles();
  std::vector<std::string> want;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) want.push_back(e.path().lexically_relative(dir).generic_string());
  }
  std::sort(want.begin(), want.end());
  ASSERT_EQ(files.size(), want.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(files[i].path, want[i]);
    const auto bytes = base::ReadFile((dir / want[i]).string());
    ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
    EXPECT_EQ(files[i].data, *bytes) << want[i];
    EXPECT_EQ(files[i].contentType, ContentTypeFor(want[i])) << want[i];
  }
}

}  // namespace
}  // namespace mirvale::shell
