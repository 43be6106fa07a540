/*
 * Checks that listed errno values read in Portuguese, while EDOM, 0 and the unknown 99999 read as
 * strerror gives them.
 */
#include "internal/base/os_error_text.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "internal/base/error.h"

namespace mirvale::base {
namespace {

TEST(OsErrorText, CommonErrorsReadInPortugueseOthersAsThePlatformSaysThem) {
  static const struct {
    int code;
    const char* text;  // null: the platform's own
  } cases[] = {
      {ENOENT, "arquivo ou pasta inexistente"},
      {EACCES, "permissao negada"},
      {EISDIR, "e uma pasta"},
      {ENOSPC, "sem espaco livre no disco"},
      {EADDRINUSE, "endereco ja em uso (outro programa usa essa porta)"},
      {ECONNREFUSED, "conexao recusada"},
      {EDOM, nullptr},
      {0, nullptr},
      {99999, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    // A null text in a case means strerror's output is expected.
    const std::string want = c.text != nullptr ? c.text : std::strerror(c.code);
    EXPECT_EQ(ErrnoText(c.code), want);
    EXPECT_EQ(PortugueseErrorText(static_cast<std::errc>(c.code)), c.text != nullptr ? c.text : "");
    // The errors of the file system calls read the same, and keep their code.
    const Error err = PathError("open", "/x", c.code);
    EXPECT_EQ(err.message(), "open /x: " + want);
    EXPECT_EQ(ErrnoOf(err), c.code);
  }
}

}  // namespace
}  // namespace mirvale::base
