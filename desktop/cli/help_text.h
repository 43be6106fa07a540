// Help texts fitted to the terminal: long lines wrapped at word boundaries.
#pragma once

#include "desktop/cli/terminal.h"

#include <string>
#include <string_view>

namespace mirvale::cli {

// `text` with every line longer than `width` columns (code points) broken at spaces. A
// continuation starts under the line's text column: for "  --env AMBIENTE   tipo de ..." under
// the description, otherwise under the line's first word. A word longer than the room stays
// whole on a line of its own; no word is ever broken.
std::string WrapText(std::string_view text, std::size_t width);

}  // namespace mirvale::cli
