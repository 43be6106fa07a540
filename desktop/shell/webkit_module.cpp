// Opening the window backend module at the first Run.
#include "desktop/shell/webkit_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <expected>
#include <mutex>
#include <string_view>
#include <utility>

#include "mirvale_version.h"

namespace mirvale::shell {
namespace {

using VersionFn = const char* (*)();
using FactoryFn = WebKitGtkShell* (*)();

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

// Opens the first candidate that loads, checks its version and makes a shell from it. The
// module stays loaded for the rest of the process: GTK and WebKit cannot be unloaded.
std::expected<std::unique_ptr<WebKitGtkShell>, base::Error> openBackend() {
  std::string tried;
  for (const std::string& path : WebKitModuleCandidates(exePath())) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      tried += "\n  " + dlError();
      continue;
    }
    auto version = reinterpret_cast<VersionFn>(::dlsym(handle, kWebKitModuleVersionSymbol));
    auto factory = reinterpret_cast<FactoryFn>(::dlsym(handle, kWebKitModuleFactorySymbol));
    if (version == nullptr || factory == nullptr) {
      return std::unexpected(base::Error::New("shell: " + path + " is not a window module"));
    }
    if (std::string_view(version()) != kVersion) {
      return std::unexpected(base::Error::New("shell: " + path + " is version " + version() +
                                              ", the program " + kVersion));
    }
    return std::unique_ptr<WebKitGtkShell>(factory());
  }
  return std::unexpected(base::Error::New(std::string("shell: cannot open the window module ") +
                                          kWebKitModuleFile + ":" + tried));
}

class OnDemandShell final : public WebKitGtkShell {
 public:
  std::string_view Name() const override { return "WebKitGTK"; }

  void Stop() override {
    std::lock_guard lock(mu_);
    stopRequested_ = true;
    if (backend_) backend_->Stop();
  }

  base::Error Run(const WindowSettings& settings) override {
    WebKitGtkShell* backend = nullptr;
    {
      std::lock_guard lock(mu_);
      if (!backend_) {
        auto opened = openBackend();
        if (!opened) return opened.error();
        backend_ = std::move(*opened);
        // A stop that came before the backend existed still ends this run.
        if (stopRequested_) backend_->Stop();
      }
      backend = backend_.get();
    }
    return backend->Run(settings);
  }

 private:
  std::mutex mu_;
  bool stopRequested_ = false;               // guarded by mu_
  std::unique_ptr<WebKitGtkShell> backend_;  // guarded by mu_; set once, then only read
};

}  // namespace

std::vector<std::string> WebKitModuleCandidates(const std::string& exe) {
  std::string dir = ".";
  if (std::size_t slash = exe.rfind('/'); slash != std::string::npos) {
    dir = slash == 0 ? "" : exe.substr(0, slash);
  }
  return {dir + "/" + kWebKitModuleFile, dir + "/../lib/mirvale/" + kWebKitModuleFile};
}

std::unique_ptr<WebKitGtkShell> NewWebKitGtkShellOnDemand() {
  return std::make_unique<OnDemandShell>();
}

}  // namespace mirvale::shell
