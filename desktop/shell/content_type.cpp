/*
 * Picks a Content-Type from the last extension of a file name's last path segment, comparing
 * case-insensitively against a fixed table, and returns application/octet-stream for anything
 * else.
 */
#include "desktop/shell/content_type.h"

#include <string>

#include "internal/base/ascii.h"

namespace mirvale::shell {

std::string_view ContentTypeFor(std::string_view fileName) {
  struct Entry {
    std::string_view ext;
    std::string_view type;
  };
  static constexpr Entry kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff2", "font/woff2"},
      {"woff", "font/woff"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"wasm", "application/wasm"},
  };
  // Only the leaf is examined, so a dot in a directory name, as in "dir.v1/file", is not taken as
  // an extension.
  const std::size_t slash = fileName.find_last_of('/');
  const std::string_view leaf =
      slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
  const std::size_t dot = leaf.find_last_of('.');
  // A name with no dot, or with only a leading dot like ".hidden", has no extension.
  // "archive.tar.gz" yields "gz", which the table lacks.
  if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
  const std::string_view ext = leaf.substr(dot + 1);
  for (const Entry& e : kTypes) {
    if (base::EqualsIgnoreCase(e.ext, ext)) return e.type;
  }
  // A trailing dot yields an empty extension, which matches no entry.
  return "application/octet-stream";
}

}  // namespace mirvale::shell
