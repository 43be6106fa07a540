// Fuzzes the reading of an import file: the encoding guess and decoding, then the split into
// lines and fields. Whatever the bytes, the text comes out as valid UTF-8, every taken line has
// a UF and a city free of anything that would drive a terminal, and every reason quotes safely.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "desktop/cli/import_lines.h"
#include "desktop/cli/text_encoding.h"
#include "internal/base/quote.h"
#include "internal/base/utf8.h"

namespace {

using namespace mirvale::cli;

void check(bool ok) {
  if (!ok) std::abort();
}

bool quotesAsItself(std::string_view s) { return mirvale::base::Quote(s).size() == s.size() + 2; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const DecodedText decoded = DecodeText(std::string(bytes));
  check(mirvale::base::isValidUTF8(decoded.text));
  check(DecodeText(std::string(bytes)).text == decoded.text);
  if (decoded.encoding == TextEncoding::kUtf8) check(bytes.ends_with(decoded.text));

  const ImportLines lines = ReadImportLines(decoded.text);
  int last = 0;
  for (const ImportLine& line : lines.good) {
    check(line.number > last);
    last = line.number;
    check(!line.uf.empty() && !line.city.empty());
    check(quotesAsItself(line.uf) && quotesAsItself(line.city));
    check(line.deployType == "ONPREMISE" || line.deployType == "CLOUD");
    check(line.envType == "Default" || line.envType == "Demo" || line.envType == "Teste");
  }
  for (const BadLine& bad : lines.bad) {
    check(bad.number > 0 && !bad.reason.empty());
    check(mirvale::base::isValidUTF8(bad.reason));
    // Outside text in a reason is quoted, so the reason has no control character.
    for (char c : bad.reason) check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
  }
  return 0;
}
