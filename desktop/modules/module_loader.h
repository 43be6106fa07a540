// The system's loader under the program's modules, one file per platform (module_loader_posix.cpp:
// dlopen; module_loader_win32.cpp: LoadLibraryExW).
#pragma once

#include <string>

namespace mirvale::modules::loader {

// The characters that separate a path's folders on this platform.
extern const char* const kSeparators;

// The path of the running executable (UTF-8); empty when the system does not say.
std::string ExecutablePath();
// Opens the shared library at `path` with its symbols resolved now; null with `why` (one line,
// naming the path) when it cannot.
void* Load(const std::string& path, std::string& why);
// The address of the exported `name`, or null.
void* Symbol(void* handle, const char* name);

}  // namespace mirvale::modules::loader
