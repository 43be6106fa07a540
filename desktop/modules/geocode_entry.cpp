// The entry points of mirvale-geocode.so, the Nominatim client over libcurl.
#include "internal/geocode/client.h"
#include "mirvale_version.h"

extern "C" {

__attribute__((visibility("default"))) const char* mirvale_module_version() {
  return mirvale::kVersion;
}

// NewNominatimClientFromEnv()'s client, owned by the caller (deleted through its virtual
// destructor); the caller may still change its settings before the first call.
__attribute__((visibility("default"))) mirvale::geocode::NominatimClient*
mirvale_new_nominatim_client() {
  auto shared = mirvale::geocode::NewNominatimClientFromEnv();
  return new mirvale::geocode::NominatimClient(*shared);
}

}  // extern "C"
