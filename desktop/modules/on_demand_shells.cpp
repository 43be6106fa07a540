// Shells whose backend module is opened at the first Run.
#include "desktop/modules/on_demand_shells.h"

#include <atomic>
#include <functional>
#include <string_view>
#include <utility>

#include "desktop/modules/module.h"

namespace mirvale::modules {

const char* const kWebKitModule = "mirvale-webkit" MIRVALE_MODULE_SUFFIX;
const char* const kBrowserModule = "mirvale-browser" MIRVALE_MODULE_SUFFIX;

namespace {

// Forwards to a backend made on the first Run.
class OnDemandShell final : public shell::Shell {
 public:
  using Make = std::function<std::expected<shell::Shell*, base::Error>()>;

  OnDemandShell(std::string_view name, Make make) : name_(name), make_(std::move(make)) {}

  std::string_view Name() const override { return name_; }

  // Lock-free, so it stays async-signal-safe when the backend's Stop is.
  void Stop() override {
    stopRequested_.store(true);
    if (shell::Shell* backend = backend_.load()) backend->Stop();
  }

  base::Error Run(const shell::WindowSettings& settings) override {
    shell::Shell* backend = backend_.load();
    if (backend == nullptr) {
      auto made = make_();
      if (!made) return made.error();
      owned_.reset(*made);
      backend = owned_.get();
      backend_.store(backend);
      // A stop that came before the backend existed still ends this run. (Stop sets its flag
      // before it reads backend_, and this reads the flag after setting backend_, so at least
      // one of the two reaches the backend.)
      if (stopRequested_.load()) backend->Stop();
    }
    return backend->Run(settings);
  }

 private:
  const std::string_view name_;
  const Make make_;
  std::atomic<bool> stopRequested_{false};
  std::atomic<shell::Shell*> backend_{nullptr};
  std::unique_ptr<shell::Shell> owned_;  // touched by Run only, which runs on one thread
};

// Calls the module's factory `symbol` with `args`.
template <class... Args>
std::expected<shell::Shell*, base::Error> makeFrom(const char* module, const char* symbol,
                                                   Args... args) {
  auto handle = OpenModule(module);
  if (!handle) return std::unexpected(handle.error());
  auto factory = ModuleSymbol(*handle, module, symbol);
  if (!factory) return std::unexpected(factory.error());
  return reinterpret_cast<shell::Shell* (*)(Args...)>(*factory)(args...);
}

}  // namespace

std::unique_ptr<shell::Shell> NewWebKitGtkShellOnDemand() {
  return std::make_unique<OnDemandShell>(
      "WebKitGTK", [] { return makeFrom(kWebKitModule, "mirvale_new_webkit_shell"); });
}

std::unique_ptr<shell::Shell> NewBrowserShellOnDemand(shell::BrowserOptions options) {
  return std::make_unique<OnDemandShell>("Browser", [options] {
    return makeFrom(kBrowserModule, "mirvale_new_browser_shell", &options);
  });
}

}  // namespace mirvale::modules
