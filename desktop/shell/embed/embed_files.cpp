// Build-time generator: compiles every file under a directory into a C++ source that exposes
// them as a span of shell::StaticFile.
//
//   mirvale_embed_files <dir> <out.cpp> <namespace> <function> <header>
//
// Each file becomes one string literal (bytes outside printable ASCII as octal escapes), which
// compilers read far faster than a brace list of numbers; the length is recorded separately so
// embedded NUL bytes (fonts) survive. Paths are relative to <dir> with "/" separators, sorted, and
// the content type is fixed here from the extension.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "desktop/shell/content_type.h"
#include "internal/base/read_file.h"

namespace fs = std::filesystem;

namespace {

// Appends `data` as a sequence of adjacent string literals, one source line each.
void writeLiteral(std::string& out, const std::string& data) {
  constexpr std::size_t kLine = 120;
  std::string line = "\"";
  auto flush = [&] {
    line += "\"\n";
    out += line;
    line = "\"";
  };
  for (const char ch : data) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      line += "\\n";
      flush();
      continue;
    }
    if (c == '"' || c == '\\' || c == '?') {  // '?' so no "??x" reads as a trigraph
      line += '\\';
      line += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7f) {
      line += static_cast<char>(c);
    } else {
      // Always three octal digits, so a following digit can never extend the escape.
      char esc[5];
      std::snprintf(esc, sizeof esc, "\\%03o", static_cast<unsigned>(c));
      line += esc;
    }
    if (line.size() >= kLine) flush();
  }
  line += "\"\n";
  out += line;
}

std::string cString(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) {
    std::cerr << "usage: mirvale_embed_files <dir> <out.cpp> <namespace> <function> <header>\n";
    return 2;
  }
  const fs::path dir = argv[1];
  const fs::path outPath = argv[2];
  const std::string ns = argv[3], function = argv[4], header = argv[5];

  std::vector<std::string> paths;
  std::error_code ec;
  if (fs::is_directory(dir, ec)) {
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      if (entry.is_regular_file())
        paths.push_back(entry.path().lexically_relative(dir).generic_string());
    }
  }
  std::sort(paths.begin(), paths.end());

  std::string out =
      "// Generated from " + dir.generic_string() + " by mirvale_embed_files. Do not edit.\n";
  out += "#include " + cString(header) + "\n\nnamespace " + ns + " {\nnamespace {\n\n";
  std::vector<std::size_t> sizes;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto read = mirvale::base::ReadFile((dir / paths[i]).string());
    if (!read) {
      std::cerr << "mirvale_embed_files: " << read.error().message() << "\n";
      return 1;
    }
    const std::string& data = *read;
    sizes.push_back(data.size());
    out += "// " + paths[i] + "\nconst char kData" + std::to_string(i) + "[] =\n";
    writeLiteral(out, data);
    out += ";\n\n";
  }
  if (!paths.empty()) {
    out += "const ::mirvale::shell::StaticFile kFiles[] = {\n";
    for (std::size_t i = 0; i < paths.size(); ++i) {
      out += "    {" + cString(paths[i]) + ", " +
             cString(std::string(mirvale::shell::ContentTypeFor(paths[i]))) +
             ", std::string_view(kData" + std::to_string(i) + ", " + std::to_string(sizes[i]) +
             ")},\n";
    }
    out += "};\n\n";
  }
  out += "}  // namespace\n\nstd::span<const ::mirvale::shell::StaticFile> " + function + "() {\n";
  out += paths.empty() ? "  return {};\n" : "  return kFiles;\n";
  out += "}\n\n}  // namespace " + ns + "\n";

  // Only rewrite when the text changed, so an unchanged page does not trigger a recompile.
  if (const auto old = mirvale::base::ReadFile(outPath.string()); old && *old == out) return 0;
  std::ofstream f(outPath, std::ios::binary | std::ios::trunc);
  f << out;
  f.close();
  if (!f) {
    std::cerr << "mirvale_embed_files: cannot write " << outPath << "\n";
    return 1;
  }
  return 0;
}
