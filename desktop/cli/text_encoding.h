// The text of an import file as spreadsheets save it: UTF-8 with or without a byte-order mark,
// UTF-16 with a byte-order mark (Excel's "Unicode text"), or Windows-1252 (Excel's CSV on a
// Portuguese Windows) when the bytes are not valid UTF-8. Everything comes out as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace mirvale::cli {

enum class TextEncoding { kUtf8, kUtf16LE, kUtf16BE, kWindows1252 };

struct DecodedText {
  std::string text;  // UTF-8, without the byte-order mark
  TextEncoding encoding = TextEncoding::kUtf8;
};

// Decodes `bytes`. In UTF-16 a lone surrogate or a last odd byte becomes U+FFFD; in
// Windows-1252 the five bytes it leaves undefined become U+FFFD. Never fails. UTF-8 input is
// handed back in the same string, so that a large file is not held twice.
DecodedText DecodeText(std::string bytes);

// "UTF-8", "UTF-16LE", "UTF-16BE", "Windows-1252".
std::string_view EncodingName(TextEncoding encoding);

}  // namespace mirvale::cli
