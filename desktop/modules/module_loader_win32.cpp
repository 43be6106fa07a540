#include "desktop/modules/module_loader.h"

#include <windows.h>

#include "internal/base/win32.h"

namespace mirvale::modules::loader {

const char* const kSeparators = "\\/";

std::string ExecutablePath() {
  std::wstring buf(32768, L'\0');
  const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
  if (n == 0 || n >= buf.size()) return {};
  buf.resize(n);
  return base::Narrow(buf);
}

void* Load(const std::string& path, std::string& why) {
  // The module's own folder first for the libraries it needs, then the system's; never the
  // current folder.
  const HMODULE h =
      LoadLibraryExW(base::Widen(path).c_str(), nullptr,
                     LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (h == nullptr) why = path + ": " + base::Win32Text(GetLastError());
  return reinterpret_cast<void*>(h);
}

void* Symbol(void* handle, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(handle), name));
}

}  // namespace mirvale::modules::loader
