// Reading an import's input, a file or standard input, within a size limit checked before
// anything is read where the size is known, and while reading where it is not (a pipe).
#pragma once

#include <cstddef>
#include <expected>
#include <string>

namespace mirvale::cli {

// Every catalogue city in every combination of types fits in about 1 MB; far more is a mistake.
inline constexpr std::size_t kMaxImportBytes = std::size_t{16} << 20;

// The bytes of `source` ("-" for standard input), or the Portuguese reason they could not be
// read: the system's error, or "maior que 16 MiB; divida o arquivo" for input over `limit` bytes.
std::expected<std::string, std::string> ReadImportSource(const std::string& source,
                                                         std::size_t limit = kMaxImportBytes);

}  // namespace mirvale::cli
