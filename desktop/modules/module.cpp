// Opening the program's modules.
#include "desktop/modules/module.h"

#include <map>
#include <mutex>

#include "desktop/modules/module_loader.h"
#include "mirvale_version.h"

namespace mirvale::modules {
namespace {

using VersionFn = const char* (*)();

// Candidates are tried in order, and a load failure moves on to the next one. The first library
// that loads decides the outcome: a missing version symbol or a different version is an error
// without trying further places.
std::expected<void*, base::Error> open(std::string_view fileName) {
  std::string tried;
  for (const std::string& path : ModuleCandidates(loader::ExecutablePath(), fileName)) {
    std::string why;
    void* handle = loader::Load(path, why);
    if (handle == nullptr) {
      // The first reason is preceded by a space and later ones by "; ". This keeps the error on
      // one line: "cannot open F: why1; why2".
      tried += tried.empty() ? " " : "; ";
      tried += why;
      continue;
    }
    auto version = reinterpret_cast<VersionFn>(loader::Symbol(handle, kVersionSymbol));
    if (version == nullptr) {
      return std::unexpected(base::Error::New("module: " + path + " is not a module of mirvale"));
    }
    if (std::string_view(version()) != kVersion) {
      return std::unexpected(base::Error::New("module: " + path + " is version " + version() +
                                              ", the program " + kVersion));
    }
    return handle;
  }
  return std::unexpected(
      base::Error::New("module: cannot open " + std::string(fileName) + ":" + tried));
}

}  // namespace

// For an exe at "/opt/p/bin/mirvale" this gives "/opt/p/bin/F" and then "/opt/p/bin/../"
// MIRVALE_MODULE_DIR "/F". For a path with no separator, including an empty one, dir stays ".",
// the current folder.
std::vector<std::string> ModuleCandidates(const std::string& exe, std::string_view fileName) {
  std::string dir = ".";
  // Either separator: Windows gives the executable's path with backslashes.
  if (std::size_t slash = exe.find_last_of(loader::kSeparators); slash != std::string::npos) {
    dir = exe.substr(0, slash);
  }
  return {dir + "/" + std::string(fileName),
          dir + "/../" MIRVALE_MODULE_DIR "/" + std::string(fileName)};
}

std::expected<void*, base::Error> OpenModule(std::string_view fileName) {
  // The lock is held across open, so concurrent first calls load once. Only successes are
  // remembered, so a failed open is tried again on the next call.
  static std::mutex mu;
  static std::map<std::string, void*, std::less<>> opened;  // guarded by mu
  std::lock_guard lock(mu);
  // std::less<> lets the string_view be looked up without building a std::string.
  if (auto it = opened.find(fileName); it != opened.end()) return it->second;
  auto handle = open(fileName);
  if (handle) opened.emplace(std::string(fileName), *handle);
  return handle;
}

std::expected<void*, base::Error> ModuleSymbol(void* handle, std::string_view fileName,
                                               const char* symbol) {
  // fileName serves only to name the module in the error.
  void* address = loader::Symbol(handle, symbol);
  if (address == nullptr) {
    return std::unexpected(
        base::Error::New("module: " + std::string(fileName) + " lacks " + symbol));
  }
  return address;
}

}  // namespace mirvale::modules
