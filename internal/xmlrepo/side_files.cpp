// Names of the files beside the parameter file.
#include "internal/xmlrepo/side_files.h"

#include <algorithm>

#include "internal/base/system.h"

namespace mirvale::xmlrepo {

std::string dirOf(const std::string& path) {
  const std::size_t slash = path.find_last_of(base::PathSeparators());
  if (slash == std::string::npos) return ".";
  if (slash == 0) return path.substr(0, 1);
  // A drive's root ("C:\"): without its separator it would name the drive's current folder.
  if (slash == 2 && path[1] == ':' && base::PathSeparators().size() > 1) {
    return path.substr(0, 3);
  }
  return path.substr(0, slash);
}

std::string_view baseOf(std::string_view path) {
  const std::size_t slash = path.find_last_of(base::PathSeparators());
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string tmpNameFor(const std::string& target, std::uint32_t n) {
  return target + ".tmp-" + std::to_string(n);
}

bool isTemporaryOf(std::string_view name, std::string_view base) {
  if (!name.starts_with(base)) return false;
  name.remove_prefix(base.size());
  if (name.starts_with(".bak")) name.remove_prefix(4);
  if (!name.starts_with(".tmp-")) return false;
  name.remove_prefix(5);
  // An unsigned 32-bit number has at most ten digits.
  return !name.empty() && name.size() <= 10 &&
         std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace mirvale::xmlrepo
