/*
 * Windows-only tests of the UTF-16 conversions, the error mapping and ReadFile. Conversions must
 * round-trip and count UTF-16 units, and each error must carry the mapped errno and a UTF-8 text
 * without a line end. ReadFile runs in a per-process temporary folder, against a non-ASCII file
 * name and a file another handle holds open for writing.
 */
#include "internal/base/win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "internal/base/read_file.h"
#include "internal/base/utf8.h"

namespace mirvale::base {
namespace {

TEST(Win32Text, WidenAndNarrowRoundTripEveryPlane) {
  for (const std::string s :
       {"", "Goiânia", "São José dos Campos", "\xF0\x9F\x98\x80 ok", "C:\\dados\\cidades.xml"}) {
    SCOPED_TRACE(s);
    EXPECT_EQ(Narrow(Widen(s)), s);
  }
  EXPECT_EQ(Widen("ç"), std::wstring(L"\u00E7"));
  // U+1F600 lies above U+FFFF, so UTF-16 needs two units for it.
  EXPECT_EQ(Widen("\xF0\x9F\x98\x80").size(), 2u) << "a surrogate pair";
}

TEST(Win32Text, ErrorsCarryTheNearestErrnoAndTheSystemsTextInUtf8) {
  const struct {
    DWORD code;
    int errnoValue;
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, ENOENT}, {ERROR_PATH_NOT_FOUND, ENOENT},
      {ERROR_FILE_EXISTS, EEXIST},    {ERROR_ALREADY_EXISTS, EEXIST},
      {ERROR_ACCESS_DENIED, EACCES},  {ERROR_SHARING_VIOLATION, EBUSY},
      {ERROR_DISK_FULL, ENOSPC},      {ERROR_NOT_SAME_DEVICE, EXDEV},
      {ERROR_BAD_PIPE, EIO},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const Error err = Win32PathError("open", "C:\\x", c.code);
    EXPECT_EQ(ErrnoOf(err), c.errnoValue);
    EXPECT_TRUE(err.message().starts_with("open C:\\x: ")) << err.message();
    EXPECT_GT(err.message().size(), std::string("open C:\\x: ").size());
    // System text comes through Narrow, so accented messages must arrive as valid UTF-8.
    EXPECT_TRUE(isValidUTF8(err.message())) << err.message();
    EXPECT_FALSE(err.message().ends_with("\n"));
  }
}

// The common errors read as the POSIX side's do; any other keeps the system's own text.
TEST(Win32Text, CommonErrorsInTheOperatorsWords) {
  const struct {
    DWORD code;
    const char* want;  // nullptr: the system's text
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, "open C:\\x: arquivo ou pasta inexistente"},
      {ERROR_PATH_NOT_FOUND, "open C:\\x: arquivo ou pasta inexistente"},
      {ERROR_ACCESS_DENIED, "open C:\\x: permissao negada"},
      {ERROR_ALREADY_EXISTS, "open C:\\x: o arquivo ja existe"},
      {ERROR_DISK_FULL, "open C:\\x: sem espaco livre no disco"},
      {ERROR_BAD_PIPE, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    const std::string got = Win32PathError("open", "C:\\x", c.code).message();
    // Codes with no wording of their own are compared with Win32Text's own answer, so the test
    // holds whatever the system language.
    EXPECT_EQ(got, c.want ? std::string(c.want) : "open C:\\x: " + Win32Text(c.code));
  }
}

class Win32ReadFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the folder name keeps concurrent test processes out of each other's files.
    dir_ = std::filesystem::temp_directory_path() /
           ("mirvale-win32-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(Win32ReadFileTest, ReadsNonAsciiPathsAndSaysWhatIsMissing) {
  // Widen turns the UTF-8 name into the wide path std::filesystem takes; narrowing the full path
  // back gives the UTF-8 path ReadFile takes.
  const std::string utf8Path =
      Narrow((dir_ / std::filesystem::path(Widen("Município ç.xml"))).wstring());
  {
    std::ofstream out(dir_ / std::filesystem::path(Widen("Município ç.xml")), std::ios::binary);
    // operator<< on a char array stops at the first NUL, so the file holds the four bytes a CR LF
    // b, which is what the read expects.
    out << "a\r\nb\0c";
  }
  auto data = ReadFile(utf8Path);
  ASSERT_TRUE(data.has_value()) << data.error().message();
  EXPECT_EQ(*data, std::string("a\r\nb", 4));

  auto missing = ReadFile(utf8Path + ".nope");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(ErrnoOf(missing.error()), ENOENT);
  EXPECT_TRUE(missing.error().message().starts_with("open " + utf8Path + ".nope: "));
}

// A reader shares the file for deletion and writing, so a writer that holds it open, or renames
// another file over it meanwhile, is never refused because of the reader.
TEST_F(Win32ReadFileTest, ReadsAFileAnotherProgramHoldsOpenForWriting) {
  const std::wstring path = (dir_ / "held.xml").wstring();
  // The writer shares only reading and deletion; a later open of the same file succeeds only if it
  // asks for no access beyond reading and itself shares writing with the open writer.
  const HANDLE writer =
      CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                  CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  DWORD wrote = 0;
  ASSERT_TRUE(WriteFile(writer, "held", 4, &wrote, nullptr));
  auto data = ReadFile(Narrow(path));
  // The handle closes after the read, so the read happened while the writer still held the file.
  CloseHandle(writer);
  ASSERT_TRUE(data.has_value()) << data.error().message();
  EXPECT_EQ(*data, "held");
}

}  // namespace
}  // namespace mirvale::base
