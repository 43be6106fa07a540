#include "desktop/cli/help_text.h"

#include <vector>

#include "internal/base/utf8.h"

namespace mirvale::cli {
namespace {

std::size_t columnsOf(std::string_view s) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size(); i += base::decodeRune(s, i).len) ++n;
  return n;
}

// Where the text of a continuation line starts: after a gap of two or more spaces that follows
// the line's first words (the description column of an option or command), else where the
// first word starts.
std::size_t hangingIndent(std::string_view line) {
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string_view::npos) return 0;
  const std::size_t gap = line.find("  ", first);
  if (gap != std::string_view::npos) {
    const std::size_t text = line.find_first_not_of(' ', gap);
    if (text != std::string_view::npos) return columnsOf(line.substr(0, text));
  }
  return columnsOf(line.substr(0, first));
}

void wrapLine(std::string_view line, std::size_t width, std::string& out) {
  if (columnsOf(line) <= width) {
    out += line;
    return;
  }
  std::size_t indent = hangingIndent(line);
  // An indent that leaves almost no room would make a column of single words.
  if (indent + 20 > width) indent = width > 20 ? 4 : 0;
  // The first line keeps its own leading text (spaces included) up to the first break.
  std::size_t used = 0;
  bool lineEmpty = true;
  std::size_t pos = 0;
  const std::size_t lead = line.find_first_not_of(' ');
  out += line.substr(0, lead);
  used = lead;
  pos = lead;
  while (pos < line.size()) {
    const std::size_t wordEnd = std::min(line.find(' ', pos), line.size());
    const std::string_view word = line.substr(pos, wordEnd - pos);
    std::size_t spaceEnd = line.find_first_not_of(' ', wordEnd);
    if (spaceEnd == std::string_view::npos) spaceEnd = line.size();
    const std::size_t wordCols = columnsOf(word);
    if (!lineEmpty && used + wordCols > width) {
      // Trailing spaces of the broken line are dropped.
      while (!out.empty() && out.back() == ' ') out.pop_back();
      out += '\n';
      out.append(indent, ' ');
      used = indent;
    }
    out += word;
    used += wordCols;
    lineEmpty = false;
    const std::string_view gap = line.substr(wordEnd, spaceEnd - wordEnd);
    out += gap;
    used += gap.size();
    pos = spaceEnd;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
}

}  // namespace

std::string WrapText(std::string_view text, std::size_t width) {
  std::string out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    wrapLine(text.substr(0, end), width, out);
    if (end == std::string_view::npos) break;
    out += '\n';
    text.remove_prefix(end + 1);
  }
  return out;
}

}  // namespace mirvale::cli
