// Opening the program's modules.
#include "desktop/modules/module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <map>
#include <mutex>

#include "mirvale_version.h"

namespace mirvale::modules {
namespace {

using VersionFn = const char* (*)();

// The path of the running executable; empty when /proc is not there.
std::string exePath() {
  std::string buf(4096, '\0');
  ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= buf.size()) return {};
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

std::string dlError() {
  const char* e = ::dlerror();
  return e != nullptr ? e : "unknown error";
}

std::expected<void*, base::Error> open(std::string_view fileName) {
  std::string tried;
  for (const std::string& path : ModuleCandidates(exePath(), fileName)) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      tried += tried.empty() ? " " : "; ";
      tried += dlError();
      continue;
    }
    auto version = reinterpret_cast<VersionFn>(::dlsym(handle, kVersionSymbol));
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

std::vector<std::string> ModuleCandidates(const std::string& exe, std::string_view fileName) {
  std::string dir = ".";
  if (std::size_t slash = exe.rfind('/'); slash != std::string::npos) {
    dir = exe.substr(0, slash);
  }
  return {dir + "/" + std::string(fileName),
          dir + "/../" MIRVALE_MODULE_DIR "/" + std::string(fileName)};
}

std::expected<void*, base::Error> OpenModule(std::string_view fileName) {
  static std::mutex mu;
  static std::map<std::string, void*, std::less<>> opened;  // guarded by mu
  std::lock_guard lock(mu);
  if (auto it = opened.find(fileName); it != opened.end()) return it->second;
  auto handle = open(fileName);
  if (handle) opened.emplace(std::string(fileName), *handle);
  return handle;
}

std::expected<void*, base::Error> ModuleSymbol(void* handle, std::string_view fileName,
                                               const char* symbol) {
  void* address = ::dlsym(handle, symbol);
  if (address == nullptr) {
    return std::unexpected(
        base::Error::New("module: " + std::string(fileName) + " lacks " + symbol));
  }
  return address;
}

}  // namespace mirvale::modules
