// Sets and removes the process's environment variables in tests, in UTF-8, where the program
// reads them (base::GetEnv) and where the C runtime keeps its copy. The environment is
// process-wide: tests that use these must not run on parallel threads.
#pragma once

#include <string>

#ifdef _WIN32
#include <stdlib.h>
#include <windows.h>

#include "internal/base/win32.h"
#else
#include <cstdlib>
#endif

namespace mirvale::base {

inline void SetEnvForTest(const std::string& key, const std::string& value) {
#ifdef _WIN32
  const std::wstring wkey = Widen(key);
  const std::wstring wvalue = Widen(value);
  (void)SetEnvironmentVariableW(wkey.c_str(), wvalue.c_str());
  if (!wvalue.empty()) (void)_wputenv((wkey + L"=" + wvalue).c_str());
#else
  (void)::setenv(key.c_str(), value.c_str(), 1);
#endif
}

inline void UnsetEnvForTest(const std::string& key) {
#ifdef _WIN32
  const std::wstring wkey = Widen(key);
  (void)SetEnvironmentVariableW(wkey.c_str(), nullptr);
  (void)_wputenv((wkey + L"=").c_str());
#else
  (void)::unsetenv(key.c_str());
#endif
}

}  // namespace mirvale::base
