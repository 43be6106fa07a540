/*
 * Gives the POSIX loader: the executable's path from /proc/self/exe, dlopen with symbols bound now
 * and kept local, and dlsym.
 */
#include "desktop/modules/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

namespace mirvale::modules::loader {

const char* const kSeparators = "/";

std::string ExecutablePath() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  // readlink writes no terminator and truncates silently. A result that fills the buffer may be
  // cut, so it counts as unknown.
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

void* Load(const std::string& path, std::string& why) {
  // RTLD_LOCAL keeps the module's symbols from resolving symbols of libraries loaded later.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* e = ::dlerror();
    why = e != nullptr ? e : "unknown error";
  }
  return handle;
}

void* Symbol(void* handle, const char* name) { return ::dlsym(handle, name); }

}  // namespace mirvale::modules::loader
