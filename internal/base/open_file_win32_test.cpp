#include <fcntl.h>
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "internal/base/open_file.h"
#include "internal/base/win32.h"

namespace mirvale::base {
namespace {

namespace fs = std::filesystem;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class OpenFileWin32Test : public ::testing::Test {
 protected:
  void SetUp() override {
    // A folder of its own: Wine reuses process ids, and an earlier run may have left one.
    const fs::path base = fs::temp_directory_path();
    for (unsigned n = 0;; ++n) {
      dir_ = base /
             ("mirvale-open-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n));
      if (fs::create_directory(dir_)) break;
    }
    fs::create_directories(dir_ / "pasta");
    std::ofstream(dir_ / "regular", std::ios::binary) << "conteudo\n";
    std::ofstream(dir_ / fs::path(Widen("Município.log")), std::ios::binary) << "conteudo\n";
  }
  void TearDown() override {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir_, ec)) {
      SetFileAttributesW(entry.path().wstring().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    fs::remove_all(dir_, ec);
  }
  // The errno of a refused open; 0 when it opened.
  static int refusal(std::expected<OpenedFile, Error> opened) {
    if (!opened) return ErrnoOf(opened.error());
    ::_close(opened->fd);
    return 0;
  }
  std::string path(const char* name) const {
    return Narrow((dir_ / fs::path(Widen(name))).wstring());
  }

  fs::path dir_;
};

// What each kind of name gives, written to (append, created) and read whole: a device name or a
// folder is refused before a byte moves.
TEST_F(OpenFileWin32Test, OnlyFilesOnDiskAreOpened) {
  static const struct {
    const char* name;
    bool absolute;   // under the test's folder, or the name as given
    int writeErrno;  // 0: opens; -1: ErrNotRegularFile
    int readErrno;
  } cases[] = {
      {"regular", true, 0, 0},         {"Município.log", true, 0, 0},
      {"pasta", true, EISDIR, EISDIR}, {"new", true, 0, 0},  // created by the write
      {"NUL", false, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string p = c.absolute ? path(c.name) : std::string(c.name);
    auto opened = OpenForWriting(p, O_WRONLY | O_APPEND | O_CREAT, 0666);
    if (c.writeErrno == 0) {
      ASSERT_TRUE(opened.has_value()) << opened.error().message();
      EXPECT_EQ(opened->st.st_mode & _S_IFMT, _S_IFREG);
      EXPECT_EQ(::_write(opened->fd, "mais\n", 5), 5);
      ::_close(opened->fd);
    } else {
      ASSERT_FALSE(opened.has_value());
      if (c.writeErrno < 0) {
        EXPECT_TRUE(Is(opened.error(), ErrNotRegularFile)) << opened.error().message();
        EXPECT_EQ(opened.error().message(), "open " + p + ": not a regular file");
      } else {
        EXPECT_EQ(ErrnoOf(opened.error()), c.writeErrno) << opened.error().message();
      }
    }
    auto read = ReadRegularFile(p, 1024);
    if (c.readErrno == 0) {
      ASSERT_TRUE(read.has_value()) << read.error().message();
      EXPECT_TRUE(read->ends_with("mais\n")) << *read;
    } else {
      ASSERT_FALSE(read.has_value());
      if (c.readErrno < 0) {
        EXPECT_TRUE(Is(read.error(), ErrNotRegularFile)) << read.error().message();
      } else {
        EXPECT_EQ(ErrnoOf(read.error()), c.readErrno) << read.error().message();
      }
    }
  }
  EXPECT_EQ(readAll(dir_ / "regular"), "conteudo\nmais\n");
  EXPECT_EQ(readAll(dir_ / "new"), "mais\n");
}

TEST_F(OpenFileWin32Test, FlagsKeepTheirMeaning) {
  // Exclusive creation of an existing file.
  EXPECT_EQ(refusal(OpenForWriting(path("regular"), O_WRONLY | O_CREAT | O_EXCL, 0666)), EEXIST);
  // Without O_CREAT a missing file stays missing.
  EXPECT_EQ(refusal(OpenForWriting(path("absent"), O_WRONLY, 0)), ENOENT);
  EXPECT_FALSE(fs::exists(dir_ / "absent"));

  // O_TRUNC empties; writes without O_APPEND start at the beginning.
  auto trunc = OpenForWriting(path("regular"), O_WRONLY | O_TRUNC, 0);
  ASSERT_TRUE(trunc.has_value()) << trunc.error().message();
  EXPECT_EQ(::_write(trunc->fd, "ab", 2), 2);
  ::_close(trunc->fd);
  EXPECT_EQ(readAll(dir_ / "regular"), "ab");

  // O_RDWR reads what is there and O_APPEND writes at the end, even after a seek to the start.
  auto rw = OpenForWriting(path("regular"), O_RDWR | O_APPEND, 0);
  ASSERT_TRUE(rw.has_value()) << rw.error().message();
  char buf[4] = {};
  EXPECT_EQ(::_read(rw->fd, buf, sizeof buf), 2);
  ::_lseeki64(rw->fd, 0, SEEK_SET);
  EXPECT_EQ(::_write(rw->fd, "cd", 2), 2);
  ::_close(rw->fd);
  EXPECT_EQ(readAll(dir_ / "regular"), "abcd");

  // Created without write permission: read-only, as far as Windows has permissions.
  auto ro = OpenForWriting(path("somente-leitura"), O_WRONLY | O_CREAT | O_EXCL, 0444);
  ASSERT_TRUE(ro.has_value()) << ro.error().message();
  EXPECT_EQ(ro->st.st_size, 0);
  ::_close(ro->fd);
  const DWORD attrs = GetFileAttributesW((dir_ / "somente-leitura").wstring().c_str());
  EXPECT_NE(attrs & FILE_ATTRIBUTE_READONLY, 0u);
}

// A reader never stops another process from renaming or deleting the file it reads.
TEST_F(OpenFileWin32Test, ReadersShareTheFileForRenameAndDeletion) {
  auto reader = OpenForReading(path("regular"));
  ASSERT_TRUE(reader.has_value()) << reader.error().message();
  EXPECT_EQ(reader->st.st_size, 9);
  EXPECT_NE(MoveFileExW((dir_ / "regular").wstring().c_str(), (dir_ / "moved").wstring().c_str(),
                        MOVEFILE_REPLACE_EXISTING),
            0)
      << GetLastError();
  char buf[16] = {};
  EXPECT_EQ(::_read(reader->fd, buf, sizeof buf), 9) << "the reader keeps the file it opened";
  EXPECT_NE(DeleteFileW((dir_ / "moved").wstring().c_str()), 0) << GetLastError();
  ::_close(reader->fd);
  EXPECT_FALSE(fs::exists(dir_ / "moved"));
}

// A symbolic link in the file's place is never written through (read through, as on Linux).
// Creating one needs a privilege or developer mode; where it cannot be made, there is nothing to
// refuse.
TEST_F(OpenFileWin32Test, ALinkInTheFilesPlaceIsRefusedForWriting) {
  const std::wstring link = (dir_ / "link").wstring();
  if (!CreateSymbolicLinkW(link.c_str(), (dir_ / "regular").wstring().c_str(),
                           SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    GTEST_SKIP() << "no symbolic links here: " << GetLastError();
  }
  // Wine 8 reports success but makes no reparse point a later open could see.
  const DWORD attrs = GetFileAttributesW(link.c_str());
  if (attrs == INVALID_FILE_ATTRIBUTES || (attrs & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    GTEST_SKIP() << "the link made is no reparse point here";
  }
  auto opened = OpenForWriting(path("link"), O_WRONLY | O_APPEND | O_CREAT, 0666);
  if (opened) ::_close(opened->fd);
  ASSERT_FALSE(opened.has_value());
  EXPECT_TRUE(Is(opened.error(), ErrSymlinkRefused)) << opened.error().message();
  EXPECT_EQ(opened.error().message(), "open " + path("link") + ": symbolic link refused");
  auto read = ReadRegularFile(path("link"), 1024);
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(*read, "conteudo\n");
  EXPECT_EQ(readAll(dir_ / "regular"), "conteudo\n");
}

}  // namespace
}  // namespace mirvale::base
