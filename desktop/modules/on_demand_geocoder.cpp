// The geocoder opened on demand.
#include "desktop/modules/on_demand_geocoder.h"

#include <mutex>
#include <utility>

#include "desktop/modules/module.h"
#include "internal/geocode/builtin_client.h"

namespace mirvale::modules {

// MIRVALE_MODULE_SUFFIX is pasted on at compile time to make the platform's file name.
const char* const kGeocodeModule = "mirvale-geocode" MIRVALE_MODULE_SUFFIX;

namespace {

// The module is not loaded at construction. The first Geocode loads it, and later calls reuse the
// client or the load's error.
class OnDemandGeocoder final : public geocode::Client {
 public:
  OnDemandGeocoder(geocode::GeocoderChoice choice,
                   std::optional<std::chrono::nanoseconds> minInterval)
      : choice_(std::move(choice)), minInterval_(minInterval) {}

  std::expected<geocode::Coordinates, base::Error> Geocode(const base::Context& ctx,
                                                           std::string_view city,
                                                           std::string_view uf) override {
    // Concurrent first calls wait for a single load. A failed load is never retried, and every
    // later call returns the same loadErr_.
    std::call_once(loaded_, [this] { load(); });
    if (!client_) return std::unexpected(loadErr_);
    auto got = client_->Geocode(ctx, city, uf);
    // The program cannot recognise the module's error kinds itself. When the module exports the
    // query, an unreachable failure is re-tagged with this program's UnreachableKind and keeps the
    // original as its cause. Without the query, errors pass through untagged.
    if (!got && unreachable_ != nullptr && unreachable_(&got.error())) {
      // The same text, with this program's own kind, which callers can find.
      return std::unexpected(base::Error::WithKind(
          got.error().message(), std::make_shared<const geocode::UnreachableKind>(), got.error()));
    }
    return got;
  }

 private:
  void load() {
    auto handle = OpenModule(kGeocodeModule);
    if (!handle) {
      loadErr_ = handle.error();
      return;
    }
    // The factory is required, but the unreachable query is optional and its absence is not an
    // error.
    auto factory = ModuleSymbol(*handle, kGeocodeModule, "mirvale_new_geocoder");
    if (!factory) {
      loadErr_ = factory.error();
      return;
    }
    if (auto unreachable = ModuleSymbol(*handle, kGeocodeModule, "mirvale_geocode_unreachable")) {
      unreachable_ = reinterpret_cast<Unreachable>(*unreachable);
    }
    using Factory = geocode::Client* (*)(const char*, const char*, bool, long long);
    // The optional interval crosses the C boundary as a flag plus a nanosecond count. The count is
    // 0 when the flag is false.
    client_.reset(reinterpret_cast<Factory>(*factory)(
        choice_.name.c_str(), choice_.baseURL.c_str(), minInterval_.has_value(),
        minInterval_ ? static_cast<long long>(minInterval_->count()) : 0));
    // The factory returns null only for a name it does not know, so that is the error given.
    if (!client_) {
      loadErr_ = base::Error::New("module: " + std::string(kGeocodeModule) +
                                  " knows no geocoder named " + choice_.name);
    }
  }

  const geocode::GeocoderChoice choice_;
  const std::optional<std::chrono::nanoseconds> minInterval_;
  std::once_flag loaded_;
  // Set once under loaded_, then only read.
  std::unique_ptr<geocode::Client> client_;
  using Unreachable = bool (*)(const base::Error*);
  Unreachable unreachable_ = nullptr;
  base::Error loadErr_;
};

}  // namespace

std::shared_ptr<geocode::Client> NewGeocoderOnDemand(
    geocode::GeocoderChoice choice, std::optional<std::chrono::nanoseconds> minInterval) {
  // The built-in geocoder needs no module, so it is made directly and no library is loaded.
  if (choice.name == geocode::kGeocoderBuiltin) return geocode::NewBuiltinClient();
  return std::make_shared<OnDemandGeocoder>(std::move(choice), minInterval);
}

}  // namespace mirvale::modules
