// The entry points of mirvale-geocode.so, the Nominatim client over libcurl.
#include <chrono>
#include <memory>

#include "internal/geocode/client.h"
#include "mirvale_version.h"

extern "C" {

__attribute__((visibility("default"))) const char* mirvale_module_version() {
  return mirvale::kVersion;
}

// NewNominatimClientFromEnv()'s client, with MinInterval set to `minIntervalNs` when
// `setMinInterval`; owned by the caller (deleted through Client's virtual destructor). The
// program sees it only as a Client, so the concrete type never has to be known outside.
__attribute__((visibility("default"))) mirvale::geocode::Client* mirvale_new_nominatim_client(
    bool setMinInterval, long long minIntervalNs) {
  auto client = std::make_unique<mirvale::geocode::NominatimClient>(
      *mirvale::geocode::NewNominatimClientFromEnv());
  if (setMinInterval) client->MinInterval = std::chrono::nanoseconds(minIntervalNs);
  return client.release();
}

}  // extern "C"
