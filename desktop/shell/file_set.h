// Looking up a request path in the page's compiled-in file set.
//
// Both backends serve the same set the same way: the document at "/" (and "/index.html"), every
// other file at "/" followed by its path in the set ("/assets/index.1a2b3c4d.js"). The lookup is
// an exact match against the set, so nothing outside it can ever be named; paths with "." or ".."
// segments, empty segments, back-slashes or NUL bytes, raw or percent-encoded, are refused
// before the lookup so that no variant of them is ever answered.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "desktop/shell/shell.h"

namespace mirvale::shell {

// The file's path in the set ("index.html") for the document.
inline constexpr std::string_view kIndexFile = "index.html";

// Decodes %XX escapes once. std::nullopt for a malformed escape ("%", "%4", "%zz").
std::optional<std::string> PercentDecode(std::string_view text);

// The file whose set path equals `path` exactly, or nullptr.
const StaticFile* FindFile(std::span<const StaticFile> files, std::string_view path);

// The file a request target names, or nullptr (the caller answers 404). `target` is the path as
// it appears in the request ("/assets/a.js?x=1"): any query or fragment is dropped and escapes are
// decoded once here, so callers pass the raw, undecoded path.
const StaticFile* ResolvePath(std::span<const StaticFile> files, std::string_view target);

}  // namespace mirvale::shell
