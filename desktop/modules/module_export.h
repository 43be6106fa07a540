// How a module marks its entry points as exported: by visibility in an ELF shared object, by
// __declspec(dllexport) in a Windows DLL (whose other symbols are then not exported).
#pragma once

#ifdef _WIN32
#define MIRVALE_MODULE_EXPORT __declspec(dllexport)
#else
#define MIRVALE_MODULE_EXPORT __attribute__((visibility("default")))
#endif
