// Names of the files beside the parameter file.
#include "internal/xmlrepo/side_files.h"

#include <algorithm>

namespace mirvale::xmlrepo {

std::string dirOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string_view baseOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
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
