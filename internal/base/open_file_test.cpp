/*
 * Tests the POSIX opens of open_file.h against a fresh temporary folder planted with a regular
 * file, a link to it, a dangling link, a FIFO, a folder and a link to /dev/zero. SetUp builds the
 * folder with mkdtemp before each test and TearDown removes it whole, so the tests never see each
 * other's files. The first test reads, then append-writes, each planted name and compares the
 * exact error texts. The second checks ReadRegularFile's size limit on the nine-byte regular file.
 */
#include "internal/base/open_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>

namespace mirvale::base {
namespace {

namespace fs = std::filesystem;

// Reads with the standard library rather than the code under test, so the final checks see what
// really reached the disk.
std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class OpenFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the six X's in place, so the template must be a writable array.
    char tmpl[] = "/tmp/mirvale-open-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    std::ofstream(dir_ / "regular") << "conteudo\n";
    fs::create_symlink(dir_ / "regular", dir_ / "link");
    // The target "absent" is never created here; the test later checks that a write through this
    // link did not create it.
    fs::create_symlink(dir_ / "absent", dir_ / "dangling");
    // A FIFO with no writer would block an ordinary open for reading, so this case shows the open
    // is refused instead of waiting.
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir_ / "dir");
    fs::create_symlink("/dev/zero", dir_ / "zero");
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path dir_;
};

// What each kind of planted file gives, written to and read whole. None of them may hang (a FIFO
// without a peer), write through a link or read without end (/dev/zero).
TEST_F(OpenFileTest, PlantedFilesAreRefusedNeverFollowedOrWaitedOn) {
  static const struct {
    const char* name;
    const char* writeError;  // OpenForWriting(O_WRONLY | O_APPEND | O_CREAT); "" for success
    const char* readError;   // ReadRegularFile; "" for success
  } cases[] = {
      {"regular", "", ""},
      {"link", "open DIR/link: symbolic link refused", ""},
      {"dangling", "open DIR/dangling: symbolic link refused", "open DIR/dangling: ENOENT"},
      {"fifo", "open DIR/fifo: not a regular file", "open DIR/fifo: not a regular file"},
      {"dir", "open DIR/dir: EISDIR", "read DIR/dir: EISDIR"},
      {"zero", "open DIR/zero: symbolic link refused", "open DIR/zero: not a regular file"},
      {"new", "", "open DIR/new: ENOENT"},
  };
  // Builds the expected message: an errno name is replaced by SysError's text for that code, then
  // each DIR by the folder's path, so "open DIR/dangling: ENOENT" becomes "open " + folder +
  // "/dangling: " + ENOENT's text.
  auto expand = [&](std::string text) {
    // The system's own texts, in the language the program gives them.
    for (const auto& [name, code] : {std::pair{"ENOENT", ENOENT}, std::pair{"EISDIR", EISDIR}}) {
      if (const std::size_t at = text.find(name); at != std::string::npos) {
        text.replace(at, std::string_view(name).size(), SysError(code).message());
      }
    }
    for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) {
      text.replace(at, 3, dir_.string());
    }
    return text;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir_ / c.name).string();
    // The read comes before the write, so "regular" still holds only "conteudo\n" and "new" does
    // not exist yet, which is why it reads as ENOENT.
    auto read = ReadRegularFile(path, 1024);
    if (*c.readError == '\0') {
      ASSERT_TRUE(read.has_value()) << read.error().message();
      EXPECT_TRUE(read->starts_with("conteudo\n")) << *read;
    } else {
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error().message(), expand(c.readError));
    }

    // With O_CREAT, "new" is created by this call and "regular" gets "mais\n" appended.
    auto opened = OpenForWriting(path, O_WRONLY | O_APPEND | O_CREAT, 0600);
    if (*c.writeError == '\0') {
      ASSERT_TRUE(opened.has_value()) << opened.error().message();
      EXPECT_TRUE(S_ISREG(opened->st.st_mode));
      // Blocking again once open, as any regular file's descriptor.
      EXPECT_EQ(::fcntl(opened->fd, F_GETFL) & O_NONBLOCK, 0);
      EXPECT_EQ(::write(opened->fd, "mais\n", 5), 5);
      ::close(opened->fd);
    } else {
      ASSERT_FALSE(opened.has_value());
      EXPECT_EQ(opened.error().message(), expand(c.writeError));
    }
  }
  // Only the "regular" case may have appended, so exactly one "mais\n" proves the refused links
  // wrote nothing.
  EXPECT_EQ(readAll(dir_ / "regular"), "conteudo\nmais\n") << "written once, never through a link";
  EXPECT_FALSE(fs::exists(dir_ / "absent")) << "a dangling link's target was created";
  // Is matches the sentinel through the "open path" wrapping, and ErrnoOf recovers the raw code of
  // an exclusive create.
  EXPECT_TRUE(Is(OpenForWriting((dir_ / "link").string(), O_WRONLY, 0).error(), ErrSymlinkRefused));
  EXPECT_TRUE(Is(OpenForReading((dir_ / "fifo").string()).error(), ErrNotRegularFile));
  EXPECT_EQ(
      ErrnoOf(
          OpenForWriting((dir_ / "regular").string(), O_WRONLY | O_CREAT | O_EXCL, 0600).error()),
      EEXIST);
}

TEST_F(OpenFileTest, AFileOverTheLimitIsRefused) {
  static const struct {
    std::size_t limit;
    bool ok;
  } cases[] = {{9, true}, {100, true}, {8, false}, {0, false}};
  for (const auto& c : cases) {
    auto read = ReadRegularFile((dir_ / "regular").string(), c.limit);
    EXPECT_EQ(read.has_value(), c.ok) << c.limit;
    if (!c.ok) {
      EXPECT_TRUE(Is(read.error(), ErrFileTooLarge));
      // The message names the limit, not the file's size: with limit 8 it ends "more than 8
      // bytes".
      EXPECT_EQ(read.error().message(), "read " + (dir_ / "regular").string() +
                                            ": file too large: more than " +
                                            std::to_string(c.limit) + " bytes");
    }
  }
}

}  // namespace
}  // namespace mirvale::base
