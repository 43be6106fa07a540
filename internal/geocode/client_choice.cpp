#include "internal/geocode/client_choice.h"

#include "internal/base/quote.h"
#include "internal/geocode/builtin_client.h"
#include "internal/geocode/nominatim_client.h"
#include "internal/geocode/text.h"

namespace mirvale::geocode {

std::expected<ChosenClient, base::Error> NewClientFromConfig(std::string_view name) {
  const std::string_view wanted = trimSpace(name);
  if (wanted.empty() || equalFoldASCII(wanted, kGeocoderNominatim)) {
    auto nominatim = NewNominatimClientFromEnv();
    std::string description = std::string(kGeocoderNominatim) + " (" + nominatim->BaseURL + ")";
    return ChosenClient{std::move(nominatim), std::move(description)};
  }
  if (equalFoldASCII(wanted, kGeocoderBuiltin)) {
    return ChosenClient{NewBuiltinClient(),
                        std::string(kGeocoderBuiltin) + " (coordenadas embutidas, sem rede)"};
  }
  return std::unexpected(base::Error::New("geocode: geocodificador desconhecido " +
                                          base::Quote(name) +
                                          " em MIRVALE_GEOCODER (use nominatim ou builtin)"));
}

}  // namespace mirvale::geocode
