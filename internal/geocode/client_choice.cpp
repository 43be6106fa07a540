#include "internal/geocode/client_choice.h"

#include "internal/base/ascii.h"
#include "internal/base/quote.h"
#include "internal/geocode/client.h"
#include "internal/geocode/text.h"

namespace mirvale::geocode {

std::expected<GeocoderChoice, base::Error> ChooseGeocoder(const GeocoderSettings& settings) {
  const std::string_view wanted = trimSpace(settings.name);
  if (wanted.empty() || base::EqualsIgnoreCase(wanted, kGeocoderNominatim)) {
    const std::string_view url = trimSpace(settings.nominatimURL);
    std::string baseURL = url.empty() ? std::string(kDefaultBaseURL) : std::string(url);
    std::string description =
        std::string(kGeocoderNominatim) + " (" + WithoutUserInfo(baseURL) + ")";
    return GeocoderChoice{std::string(kGeocoderNominatim), std::move(baseURL),
                          std::move(description)};
  }
  if (base::EqualsIgnoreCase(wanted, kGeocoderBuiltin)) {
    return GeocoderChoice{std::string(kGeocoderBuiltin), "",
                          std::string(kGeocoderBuiltin) + " (coordenadas embutidas, sem rede)"};
  }
  return std::unexpected(base::Error::New("geocode: geocodificador desconhecido " +
                                          base::Quote(settings.name) +
                                          " em MIRVALE_GEOCODER (use nominatim ou builtin)"));
}

std::string WithoutUserInfo(std::string_view url) {
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return std::string(url);
  const std::size_t authorityStart = schemeEnd + 3;
  const std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
  const std::string_view authority = url.substr(
      authorityStart,
      authorityEnd == std::string_view::npos ? std::string_view::npos : authorityEnd - authorityStart);
  // The user information ends at the authority's last "@": a password may hold "@" itself.
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) return std::string(url);
  std::string out(url.substr(0, authorityStart));
  out.append(url.substr(authorityStart + at + 1));
  return out;
}

}  // namespace mirvale::geocode
