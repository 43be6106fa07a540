#include "desktop/cli/choices.h"

#include <string>

#include "internal/base/ascii.h"

namespace mirvale::cli {
namespace {

}  // namespace

std::optional<std::string_view> CanonicalChoice(std::string_view value,
                                                std::span<const std::string_view> choices) {
  for (std::string_view c : choices) {
    if (base::EqualsIgnoreCase(value, c)) return c;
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
