/*
 * Tests the POSIX reading functions against real files in a fresh temporary folder for each test.
 * Every byte comes back, binary and multi-read included. Errors carry the failing step, the path
 * and the errno. ReadAll leaves its descriptor open and reports EBADF once it is closed.
 */
#include "internal/base/read_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace mirvale::base {
namespace {

namespace fs = std::filesystem;

class ReadFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "read_file_test.XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so the buffer then holds the created folder's name.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override {
    std::error_code ec;
    // The error_code overload keeps a failed cleanup from throwing out of TearDown.
    fs::remove_all(dir_, ec);
  }
  std::string write(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    // Binary mode writes the bytes unchanged; the temporary stream is flushed and closed before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  fs::path dir_;
};

TEST_F(ReadFileTest, ReadsEveryByte) {
  static const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"line", "MIRVALE_GEOCODER=builtin\n"},
      {"binary", std::string("\0\r\n\xFF", 4)},
      {"several reads", std::string(100000, 'x') + "end"},  // larger than one read's buffer
  };
  for (const auto& c : cases) {
    auto got = ReadFile(write(c.name, c.bytes));
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().message();
    EXPECT_EQ(*got, c.bytes) << c.name;
  }
}

TEST_F(ReadFileTest, ReportsTheStepAndThePathWithTheErrno) {
  const std::string missing = (dir_ / "missing").string();
  const std::string directory = dir_.string();
  static const struct {
    const std::string* path;
    int code;
    const char* op;
  } cases[] = {
      {&missing, ENOENT, "open"},
      {&directory, EISDIR, "read"},  // opening a directory read-only succeeds; reading fails
  };
  for (const auto& c : cases) {
    auto got = ReadFile(*c.path);
    ASSERT_FALSE(got.has_value()) << *c.path;
    EXPECT_EQ(ErrnoOf(got.error()), c.code) << *c.path;
    // Compared by message: ReadFile's error must render exactly as PathError with the same step,
    // path and errno.
    EXPECT_EQ(got.error().message(), PathError(c.op, *c.path, c.code).message());
  }
}

TEST_F(ReadFileTest, ReadAllLeavesTheDescriptorOpen) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_EQ(::write(fds[1], "a;b\n", 4), 4);
  ::close(fds[1]);
  auto got = ReadAll(fds[0], "-");
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(*got, "a;b\n");
  // F_GETFD succeeds only on a descriptor that is still open.
  EXPECT_NE(::fcntl(fds[0], F_GETFD), -1);
  ::close(fds[0]);

  auto closed = ReadAll(fds[0], "-");
  ASSERT_FALSE(closed.has_value());
  EXPECT_EQ(ErrnoOf(closed.error()), EBADF);
  // The message starts with the step and the name given to ReadAll.
  EXPECT_EQ(closed.error().message().substr(0, 7), "read -:");
}

}  // namespace
}  // namespace mirvale::base
