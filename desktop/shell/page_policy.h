// The Content-Security-Policy and the cache policy of the page's files, the same in every
// backend.
//
// The document may run only the program's own script files and the one bridge script that the
// shell places inline at the start of its head. That script is allowed by the SHA-256 hash of
// its exact text, taken when the program is built (the script is fixed then), so no other inline
// script, event-handler attribute or javascript: address runs. Style sheets, fonts and images
// come from the page's own origin (plus data: images, which Bootstrap's style sheet uses to draw
// select arrows and check marks), calls go to that origin only, and nothing may frame the page,
// post a form, change its base address or load a plug-in.
#pragma once

#include <string>
#include <string_view>

namespace mirvale::shell {

// The policy for a document whose only inline script is the bridge script (BridgeScript()).
std::string DocumentPolicy();

// The Cache-Control value for the file at `path` in the set ("index.html", "assets/..."). A file
// whose name carries its content's hash ("index.1a2b3c4d.css": eight hexadecimal digits between
// the stem and the extension) never changes under that name, so it is kept for a year without
// asking again; anything else, the document first of all, is checked on every use.
std::string_view CacheControl(std::string_view path);

}  // namespace mirvale::shell
