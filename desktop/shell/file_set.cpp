/*
 * Resolves a raw request target to a compiled-in StaticFile. ResolvePath strips any query and
 * fragment, decodes escapes once with PercentDecode, rejects unsafe segments with plainSegments,
 * and only then looks for an exact path with FindFile. Checking segments after decoding is what
 * catches encoded dots, slashes, back-slashes and NULs.
 */
#include "desktop/shell/file_set.h"

namespace mirvale::shell {
namespace {

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// True when every "/"-separated segment of `rel` is a plain name: not empty, not "." or "..",
// without back-slash or NUL.
bool plainSegments(std::string_view rel) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = rel.find('/', start);
    const std::string_view seg =
        rel.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // A trailing or doubled slash leaves an empty segment, so "assets/" and "/index.html" (from
    // "//index.html") fail here.
    if (seg.empty() || seg == "." || seg == "..") return false;
    if (seg.find('\\') != std::string_view::npos || seg.find('\0') != std::string_view::npos) {
      return false;
    }
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

}  // namespace

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    // An escape needs two characters after '%': for "a%4" (size 3, i 1), i + 2 is 3, which is past
    // the end.
    if (i + 2 >= text.size()) return std::nullopt;
    const int hi = hexValue(text[i + 1]);
    const int lo = hexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    // A decoded %2F or %00 becomes a raw '/' or NUL in the output, which plainSegments then sees.
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return out;
}

const StaticFile* FindFile(std::span<const StaticFile> files, std::string_view path) {
  for (const StaticFile& f : files) {
    if (f.path == path) return &f;
  }
  return nullptr;
}

const StaticFile* ResolvePath(std::span<const StaticFile> files, std::string_view target) {
  const std::size_t cut = target.find_first_of("?#");
  if (cut != std::string_view::npos) target = target.substr(0, cut);
  const std::optional<std::string> path = PercentDecode(target);
  // An empty target, or one without a leading slash such as "index.html", names nothing.
  if (!path || path->empty() || path->front() != '/') return nullptr;
  // "/index.html" reaches the same file through the ordinary lookup below.
  if (*path == "/") return FindFile(files, kIndexFile);
  const std::string_view rel = std::string_view(*path).substr(1);
  if (!plainSegments(rel)) return nullptr;
  return FindFile(files, rel);
}

}  // namespace mirvale::shell
