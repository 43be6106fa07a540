/*
 * Matches a typed value against a list of allowed type names, joins choices into message text, and
 * detects C0, DEL and C1 control characters in UTF-8 text.
 */
#include "internal/domain/record_types.h"

#include "internal/base/ascii.h"
#include "internal/domain/text.h"

namespace mirvale::domain {
namespace {}  // namespace

std::optional<std::string_view> MatchType(std::string_view value,
                                          std::span<const std::string_view> types) {
  const std::string_view wanted = trimSpace(value);
  for (std::string_view t : types) {
    // Returns the listed spelling as a view into the caller's span, not into value.
    if (base::EqualsIgnoreCase(wanted, t)) return t;
  }
  return std::nullopt;
}

std::string ListChoices(std::span<const std::string_view> choices) {
  std::string out;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    // Three choices give "A, B ou C", one gives "A", and none gives an empty string.
    if (i > 0) out += i + 1 == choices.size() ? " ou " : ", ";
    out += choices[i];
  }
  return out;
}

bool HasControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x20 || b == 0x7F) return true;
    // U+0080..U+009F are C2 80..C2 9F in UTF-8.
    if (b == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace mirvale::domain
