// The entry points of mirvale-geocode.so: the geocoders (the Nominatim client over libcurl and
// the built-in coordinates).
#include <chrono>
#include <memory>

#include "internal/geocode/client_choice.h"
#include "internal/geocode/nominatim_client.h"
#include "mirvale_version.h"

namespace {

using namespace mirvale;

// Hands the chosen client out as a plain Client the caller owns; the concrete types never have
// to be known outside the module.
class Owned final : public geocode::Client {
 public:
  explicit Owned(std::shared_ptr<geocode::Client> inner) : inner_(std::move(inner)) {}
  std::expected<geocode::Coordinates, base::Error> Geocode(const base::Context& ctx,
                                                           std::string_view city,
                                                           std::string_view uf) override {
    return inner_->Geocode(ctx, city, uf);
  }

 private:
  std::shared_ptr<geocode::Client> inner_;
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) const char* mirvale_module_version() {
  return mirvale::kVersion;
}

// geocode::NewClientFromConfig(name)'s client, with the Nominatim client's MinInterval set to
// `minIntervalNs` when `setMinInterval`; null for a name it refuses. Owned by the caller (deleted
// through Client's virtual destructor).
__attribute__((visibility("default"))) mirvale::geocode::Client* mirvale_new_geocoder(
    const char* name, bool setMinInterval, long long minIntervalNs) {
  auto chosen = geocode::NewClientFromConfig(name);
  if (!chosen) return nullptr;
  if (setMinInterval) {
    if (auto* nominatim = dynamic_cast<geocode::NominatimClient*>(chosen->client.get())) {
      nominatim->MinInterval = std::chrono::nanoseconds(minIntervalNs);
    }
  }
  return new Owned(std::move(chosen->client));
}

}  // extern "C"
