#include "internal/base/system.h"

#include <stdlib.h>
#include <windows.h>

#include "internal/base/win32.h"

namespace mirvale::base {

std::tm LocalTime(std::time_t t) {
  std::tm local{};
  localtime_s(&local, &t);
  return local;
}

std::optional<std::string> GetEnv(const std::string& key) {
  const std::wstring wkey = Widen(key);
  std::wstring value(64, L'\0');
  for (;;) {
    // The variable may grow between calls (another thread setting it): ask again until it fits.
    SetLastError(ERROR_SUCCESS);
    const DWORD n =
        GetEnvironmentVariableW(wkey.c_str(), value.data(), static_cast<DWORD>(value.size()));
    if (n == 0) {
      if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
      return std::string();
    }
    if (n < value.size()) {
      value.resize(n);
      return Narrow(value);
    }
    value.resize(n);
  }
}

void SetEnvIfUnset(const std::string& key, const std::string& value) {
  if (GetEnv(key).has_value()) return;
  const std::wstring wkey = Widen(key);
  const std::wstring wvalue = Widen(value);
  // The process's block is what GetEnv and child processes read. The C runtime keeps a copy of
  // its own (read by getenv), updated too for a value it can hold: _wputenv("K=") would delete K.
  (void)SetEnvironmentVariableW(wkey.c_str(), wvalue.c_str());
  if (!wvalue.empty()) (void)_wputenv((wkey + L"=" + wvalue).c_str());
}

std::string_view PathSeparators() { return "\\/"; }

}  // namespace mirvale::base
