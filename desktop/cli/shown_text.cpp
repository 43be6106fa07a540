/*
 * Shows a text raw when base::Quote would only add its two surrounding quotes, and quoted
 * otherwise.
 */
#include "desktop/cli/shown_text.h"

#include "internal/base/quote.h"

namespace mirvale::cli {

bool NeedsQuoting(std::string_view text) { return base::Quote(text).size() != text.size() + 2; }

std::string Shown(std::string_view text) {
  return NeedsQuoting(text) ? base::Quote(text) : std::string(text);
}

}  // namespace mirvale::cli
