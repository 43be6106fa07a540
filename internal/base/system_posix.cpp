/*
 * POSIX side of the system seam: reentrant localtime_r, getenv telling unset (nullopt) from empty,
 * and '/' as the sole path separator.
 */
#include "internal/base/system.h"

#include <cstdlib>

namespace mirvale::base {

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

std::optional<std::string> GetEnv(const std::string& key) {
  const char* value = std::getenv(key.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// Overwrite flag 0 keeps any existing value.
void SetEnvIfUnset(const std::string& key, const std::string& value) {
  (void)::setenv(key.c_str(), value.c_str(), 0);
}

std::string_view PathSeparators() { return "/"; }

}  // namespace mirvale::base
