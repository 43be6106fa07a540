// The program's modules: the parts that pull in large shared libraries, built as modules that the
// program opens with dlopen only when it first needs them, so that whatever does not use them
// (the command line, `mirvale --version`) never pays for loading them.
//
//   mirvale-webkit.so   the window (GTK, WebKitGTK: about 150 libraries)    at the window's Run
//   mirvale-browser.so  browser mode (cpp-httplib, OpenSSL)                  at --serve's Run
//   mirvale-geocode.so  the Nominatim client (libcurl and its ~30 libraries)  at the first Geocode
//
// A module is looked for beside the executable (the build tree) and then in
// ../lib/<triplet>/mirvale/ relative to it (an installed program in <prefix>/bin). It must come
// from the same build as the program: one of another version is refused. Once opened a module stays
// for the rest of the process (GTK, WebKit and libcurl cannot be unloaded safely).
//
// Each module carries its own copy of the static libraries it is made of, with their symbols
// hidden, so objects and errors cross the boundary as values: the program reads their texts and
// calls their virtual methods, and never tests a module's error for identity with one of its own
// fixed errors (mirvale::base::kCanceled, the geocoder's ErrNotFound, ...).
#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace mirvale::modules {

// What every module exports: the version of the build it comes from.
inline constexpr const char* kVersionSymbol = "mirvale_module_version";

// The places `fileName` is looked for, in order, for an executable at `exePath`.
std::vector<std::string> ModuleCandidates(const std::string& exePath, std::string_view fileName);

// Opens the module `fileName` (once per process; later calls give the same handle) and checks
// its version. Any thread may call it; concurrent first calls open the module once. The error (one
// line) names every place looked at and why each failed.
std::expected<void*, base::Error> OpenModule(std::string_view fileName);

// The address of the exported `symbol`, or an error naming the module.
std::expected<void*, base::Error> ModuleSymbol(void* handle, std::string_view fileName,
                                               const char* symbol);

}  // namespace mirvale::modules
