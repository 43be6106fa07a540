/*
 * Builds the document's Content-Security-Policy, which admits inline script only by the bridge
 * script's hash. Also chooses Cache-Control per path: year-long immutable caching for hashed asset
 * names, no-cache for everything else.
 */
#include "desktop/shell/page_policy.h"

#include <algorithm>

#include "bridge_js.h"

namespace mirvale::shell {

std::string DocumentPolicy() {
  return "default-src 'none'; script-src 'self' 'sha256-" +
         std::string(generated::kBridgeScriptSha256) +
         "'; style-src 'self'; font-src 'self'; img-src 'self' data:; connect-src 'self'; "
         "object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

namespace {

// "<stem>.<8 hex digits>.<extension>" under assets/, stem and extension not empty.
bool hashedAsset(std::string_view path) {
  constexpr std::string_view kAssets = "assets/";
  if (!path.starts_with(kAssets)) return false;
  const std::string_view name = path.substr(kAssets.size());
  // A file in a sub-folder of assets/ never counts as hashed.
  if (name.find('/') != std::string_view::npos) return false;
  const std::size_t ext = name.rfind('.');
  // ext < 10 leaves room for at least one stem character, a dot and eight hex digits. In
  // "a.1a2b3c4d.js" the last dot is at 10, the dot at 1 is ext - 9, and the hash occupies 2
  // through 9.
  if (ext == std::string_view::npos || ext + 1 == name.size() || ext < 10) return false;
  const std::string_view hash = name.substr(ext - 8, 8);
  // Only lower-case hex digits count, so an upper-case hash falls back to no-cache.
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  return name[ext - 9] == '.' && std::ranges::all_of(hash, hex);
}

}  // namespace

std::string_view CacheControl(std::string_view path) {
  return hashedAsset(path) ? "public, max-age=31536000, immutable" : "no-cache";
}

}  // namespace mirvale::shell
