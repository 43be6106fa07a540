#include "desktop/cli/choices.h"

#include <string>

namespace mirvale::cli {
namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string_view> CanonicalChoice(std::string_view value,
                                                std::span<const std::string_view> choices) {
  for (std::string_view c : choices) {
    if (equalIgnoringAsciiCase(value, c)) return c;
  }
  return std::nullopt;
}

std::string ListChoices(std::span<const std::string_view> choices) {
  std::string out;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (i > 0) out += i + 1 == choices.size() ? " ou " : ", ";
    out += choices[i];
  }
  return out;
}

}  // namespace mirvale::cli
