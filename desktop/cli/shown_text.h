// Outside text (a file's fields, a file name, a word of the command line) as the terminal and
// the log show it: plain when it is plain, quoted as names in errors are (base::Quote) when it
// holds anything that could drive a terminal or hide what it is.
#pragma once

#include <string>
#include <string_view>

namespace mirvale::cli {

// True when quoting would change `text`: a control or format character, a backslash, a double
// quote or bytes that are not UTF-8. No city, UF, type or ordinary file name has any of them.
bool NeedsQuoting(std::string_view text);

// `text` itself when it needs no quoting, else base::Quote(text).
std::string Shown(std::string_view text);

}  // namespace mirvale::cli
