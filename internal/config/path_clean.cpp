#include "internal/config/path_clean.h"

namespace mirvale::config {

namespace {

bool isWinSep(char c) { return c == '\\' || c == '/'; }
bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The element-wise cleaning shared by both forms. `p` has no volume; its separators are `sep`.
std::string cleanElements(std::string_view p, char sep) {
  const bool rooted = !p.empty() && p[0] == sep;
  std::string out;
  out.reserve(p.size());
  // out[0, floor) cannot be removed by "..": the root, or the leading ".." elements.
  std::size_t floor = 0;
  if (rooted) {
    out.push_back(sep);
    floor = 1;
  }
  std::size_t r = rooted ? 1 : 0;
  const std::size_t n = p.size();
  while (r < n) {
    if (p[r] == sep) {
      ++r;
    } else if (p[r] == '.' && (r + 1 == n || p[r + 1] == sep)) {
      ++r;
    } else if (p[r] == '.' && p[r + 1] == '.' && (r + 2 == n || p[r + 2] == sep)) {
      r += 2;
      if (out.size() > floor) {
        // Remove the last element (and the separator before it).
        std::size_t w = out.size() - 1;
        while (w > floor && out[w] != sep) --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out.push_back(sep);
        out += "..";
        floor = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back(sep);
      for (; r < n && p[r] != sep; ++r) out.push_back(p[r]);
    }
  }
  if (out.empty()) out = ".";
  return out;
}

}  // namespace

bool isWindowsAbs(std::string_view path) {
  if (path.size() >= 3 && isAsciiLetter(path[0]) && path[1] == ':' && isWinSep(path[2])) {
    return true;
  }
  return path.size() >= 2 && isWinSep(path[0]) && isWinSep(path[1]);
}

std::string cleanWindowsPath(std::string_view path) {
  std::string p(path);
  for (char& c : p) {
    if (c == '/') c = '\\';
  }
  std::string volume;
  if (p.size() >= 2 && isAsciiLetter(p[0]) && p[1] == ':') {
    volume = p.substr(0, 2);
    p.erase(0, 2);
  }
  std::string out = cleanElements(p, '\\');
  if (volume.empty()) {
    // Without these guards a relative result could read as a drive ("c:") or as an NT
    // object path ("\??\c:\x").
    const std::string_view first = std::string_view(out).substr(0, out.find('\\'));
    if (first.find(':') != std::string_view::npos) {
      out.insert(0, ".\\");
    } else if (out.starts_with("\\??\\")) {
      out.insert(0, "\\.");
    }
  } else if (p.empty()) {
    return volume + ".";
  }
  return volume + out;
}

bool isPosixAbs(std::string_view path) { return !path.empty() && path[0] == '/'; }

std::string cleanPosixPath(std::string_view path) { return cleanElements(path, '/'); }

}  // namespace mirvale::config
