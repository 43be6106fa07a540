// Content types of the page's files, chosen by file-name extension.
//
// Kept apart from the rest of the shell because the build-time generator of the file set uses it
// too: the type is fixed when the file set is compiled, never guessed at serving time.
#pragma once

#include <string_view>

namespace mirvale::shell {

// The Content-Type for a file name ("index.1a2b3c4d.js" -> "text/javascript; charset=utf-8").
// Text types carry charset=utf-8; an unknown extension gives "application/octet-stream".
std::string_view ContentTypeFor(std::string_view fileName);

}  // namespace mirvale::shell
