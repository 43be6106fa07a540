// Reading an import's input within its size limit.
#include "desktop/cli/import_source.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace mirvale::cli {
namespace {

// Tests the limit's edge. With a limit of 100, an empty file and one of exactly 100 bytes are read
// whole. Files of 101 bytes and of 1 MiB are refused with the byte-count wording, because 100 is
// not a whole MiB.
TEST(ImportSourceTest, ReadsUpToTheLimitAndRefusesMoreBeforeReading) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("import_source_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // Rewrites the same file each time, so every case reads only its own size.
  auto write = [&](const char* name, std::size_t size) {
    std::ofstream(dir / name, std::ios::binary) << std::string(size, 'x');
    return (dir / name).string();
  };
  static const struct {
    std::size_t size;
    bool ok;
  } kCases[] = {{0, true}, {100, true}, {101, false}, {1 << 20, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.size);
    auto got = ReadImportSource(write("f.csv", c.size), 100);
    ASSERT_EQ(got.has_value(), c.ok);
    if (c.ok) {
      EXPECT_EQ(got->size(), c.size);
    } else {
      EXPECT_EQ(got.error(), "maior que 100 bytes; divida o arquivo");
    }
  }
  // A path that does not exist and a path that is a directory each give their system error text in
  // Portuguese.
  EXPECT_EQ(ReadImportSource((dir / "absent.csv").string()).error(),
            "arquivo ou pasta inexistente");
  EXPECT_EQ(ReadImportSource(dir.string()).error(), "e uma pasta");
  // The default limit is exactly 16 MiB.
  EXPECT_EQ(kMaxImportBytes, 16u * 1024 * 1024);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mirvale::cli
