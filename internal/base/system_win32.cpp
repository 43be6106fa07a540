#include "internal/base/system.h"

#include <stdlib.h>

#include "internal/base/win32.h"

namespace mirvale::base {

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  localtime_s(&local, &t);
  return local;
}

void SetEnvIfUnset(const std::string& key, const std::string& value) {
  const std::wstring wkey = Widen(key);
  if (_wgetenv(wkey.c_str()) != nullptr) return;
  // Through the C runtime, which updates its own copy (read by getenv) and the process's.
  (void)_wputenv((wkey + L"=" + Widen(value)).c_str());
}

std::string_view PathSeparators() { return "\\/"; }

}  // namespace mirvale::base
