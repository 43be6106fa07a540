// The entry points of mirvale-geocode.so: the geocoders (the Nominatim client over libcurl and
// the built-in coordinates).
#include <chrono>
#include <memory>

#include "desktop/modules/module_export.h"
#include "internal/geocode/client.h"
#include "internal/geocode/new_client.h"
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

MIRVALE_MODULE_EXPORT const char* mirvale_module_version() { return mirvale::kVersion; }

// The client of the geocoder the start-up chose (geocode::GeocoderChoice's name and baseURL),
// with the Nominatim client's MinInterval set to `minIntervalNs` when `setMinInterval`; null for
// a name that is not one of the geocoders. Owned by the caller (deleted through Client's virtual
// destructor).
MIRVALE_MODULE_EXPORT mirvale::geocode::Client* mirvale_new_geocoder(const char* name,
                                                                     const char* baseURL,
                                                                     bool setMinInterval,
                                                                     long long minIntervalNs) {
  geocode::GeocoderChoice choice{name, baseURL, ""};
  if (choice.name != geocode::kGeocoderNominatim && choice.name != geocode::kGeocoderBuiltin) {
    return nullptr;
  }
  std::shared_ptr<geocode::Client> client = geocode::NewClient(choice);
  if (setMinInterval) {
    if (auto* nominatim = dynamic_cast<geocode::NominatimClient*>(client.get())) {
      nominatim->MinInterval = std::chrono::nanoseconds(minIntervalNs);
    }
  }
  return new Owned(std::move(client));
}

// Whether `err`, a failure of a client made above, is of geocode::UnreachableKind. The program
// cannot find this module's kinds itself (module.h); it asks here and tags the error anew.
__attribute__((visibility("default"))) bool mirvale_geocode_unreachable(
    const mirvale::base::Error* err) {
  return err->As<geocode::UnreachableKind>() != nullptr;
}

}  // extern "C"
