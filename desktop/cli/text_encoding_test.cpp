// Decoding an import file's bytes as spreadsheets save them.
#include "desktop/cli/text_encoding.h"

#include <gtest/gtest.h>

#include <string>

namespace mirvale::cli {
namespace {

// Each case gives DecodeText raw bytes and checks both the UTF-8 text and the encoding it reports.
TEST(TextEncodingTest, DecodesWhatSpreadsheetsSave) {
  static const struct {
    const char* name;
    // A std::string, not a pointer, so the UTF-16 cases built with an explicit length keep their
    // zero bytes.
    std::string bytes;
    std::string text;
    TextEncoding encoding;
  } kCases[] = {
      {"plain UTF-8", "SP;São Paulo\r\n", "SP;São Paulo\r\n", TextEncoding::kUtf8},
      {"UTF-8 with its mark", "\xEF\xBB\xBFSP;Goiânia\n", "SP;Goiânia\n", TextEncoding::kUtf8},
      {"nothing", "", "", TextEncoding::kUtf8},
      // Excel's CSV on a Portuguese Windows: "SP;São Paulo", "GO;Goiânia", the euro sign.
      {"Windows-1252", "SP;S\xE3o Paulo\r\nGO;Goi\xE2nia\r\n\x80",
       "SP;São Paulo\r\nGO;Goiânia\r\n€", TextEncoding::kWindows1252},
      {"Windows-1252 after a UTF-8 mark",
       "\xEF\xBB\xBF"
       "S\xE3o",
       "São", TextEncoding::kWindows1252},
      {"Windows-1252's undefined bytes",
       "a\x81\x8D\x8F\x90\x9D"
       "b",
       "a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDb", TextEncoding::kWindows1252},
      {"UTF-16LE (Excel's Unicode text)",
       std::string("\xFF\xFE"
                   "S\0P\0;\0S\0\xE3\0o\0\r\0\n\0",
                   18),
       "SP;São\r\n", TextEncoding::kUtf16LE},
      {"UTF-16BE", std::string("\xFE\xFF\0S\0\xE3", 6), "Sã", TextEncoding::kUtf16BE},
      {"UTF-16 surrogate pair", std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\U0001F600",
       TextEncoding::kUtf16LE},
      {"UTF-16 lone surrogates and an odd last byte",
       std::string("\xFF\xFE\x00\xDCx\0\x3D\xD8", 8) + "y", "\uFFFDx\uFFFD\uFFFD",
       TextEncoding::kUtf16LE},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // In the odd-byte case, the bytes after the mark are 00 DC, 78 00, 3D D8 and 79. The lone low
    // surrogate gives U+FFFD and 78 00 gives 'x'. The high surrogate has too few bytes after it
    // for a pair, so it gives U+FFFD. The leftover 79 is a last odd byte and gives U+FFFD too.
    const DecodedText d = DecodeText(c.bytes);
    // The UTF-8 mark is dropped even when the bytes after it turn out to be Windows-1252.
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.encoding, c.encoding);
  }
}

// Each enumerator is checked against the name that reports and logs print.
TEST(TextEncodingTest, NamesTheEncodings) {
  EXPECT_EQ(EncodingName(TextEncoding::kUtf8), "UTF-8");
  EXPECT_EQ(EncodingName(TextEncoding::kUtf16LE), "UTF-16LE");
  EXPECT_EQ(EncodingName(TextEncoding::kUtf16BE), "UTF-16BE");
  EXPECT_EQ(EncodingName(TextEncoding::kWindows1252), "Windows-1252");
}

}  // namespace
}  // namespace mirvale::cli
