#include "internal/base/system.h"

#include <cstdlib>

namespace mirvale::base {

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  return local;
}

void SetEnvIfUnset(const std::string& key, const std::string& value) {
  (void)::setenv(key.c_str(), value.c_str(), 0);
}

std::string_view PathSeparators() { return "/"; }

}  // namespace mirvale::base
