// Fuzzes the .env parser (pure: the process environment is never touched), the quoting used in
// its error texts and the lexical path cleaning that Load applies to the configured path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/base/quote.h"
#include "internal/base/utf8.h"
#include "internal/config/dotenv.h"
#include "internal/config/path_clean.h"

namespace {

using namespace mirvale::config;

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto first = parseDotenv(text);
  auto second = parseDotenv(text);
  check(first.has_value() == second.has_value());
  if (first) {
    check(*first == *second);
    for (const auto& [key, value] : *first) {
      check(key.find_first_of("=:\n#") == std::string::npos);
    }
  } else {
    const std::string& msg = first.error().message();
    check(msg == second.error().message());
    check(msg.starts_with("unexpected character \"") ||
          msg.starts_with("unterminated quoted value ") || msg == "zero length string");
    // An error quotes at most the faulty line's first kMaxQuotedChars characters (each at most
    // ten bytes once escaped): never the lines after it, which may hold secrets.
    check(msg.size() <= 64 + 10 * (kMaxQuotedChars + 1));
    if (msg.starts_with("unterminated quoted value ")) {
      check(msg.find('\n') == std::string::npos);
    }
  }

  const std::string quoted = mirvale::base::Quote(text);
  check(quoted.size() >= 2 && quoted.front() == '"' && quoted.back() == '"');
  check(mirvale::base::isValidUTF8(quoted));

  if (size <= 4096) {
    const std::string win = cleanWindowsPath(text);
    check(!win.empty() && cleanWindowsPath(win) == win);
    const std::string posix = cleanPosixPath(text);
    check(!posix.empty() && cleanPosixPath(posix) == posix);
  }
  return 0;
}
