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
        std::string(kGeocoderNominatim) + " (" + base::Shown(WithoutSecrets(baseURL)) + ")";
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

std::string WithoutSecrets(std::string_view url) {
  const std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return std::string(url);
  const std::size_t authorityStart = schemeEnd + 3;
  const std::size_t authorityEnd = url.find_first_of("/?#", authorityStart);
  const std::string_view authority = url.substr(
      authorityStart, authorityEnd == std::string_view::npos ? std::string_view::npos
                                                             : authorityEnd - authorityStart);
  // The user information ends at the authority's last "@": a password may hold "@" itself.
  const std::size_t at = authority.rfind('@');
  std::string out(url.substr(0, authorityStart));
  std::string_view rest = url.substr(authorityStart + (at == std::string_view::npos ? 0 : at + 1));
  // The query keeps its parameters' names, never their values (an API key, a token); a
  // parameter without "=" may be a bare token and goes whole, as does the fragment.
  const std::size_t query = rest.find_first_of("?#");
  out.append(rest.substr(0, query));
  if (query == std::string_view::npos || rest[query] == '#') return out;
  std::string_view params = rest.substr(query + 1);
  params = params.substr(0, params.find('#'));
  out.push_back('?');
  for (bool first = true;; first = false) {
    const std::size_t amp = params.find('&');
    const std::string_view param = params.substr(0, amp);
    if (!first) out.push_back('&');
    if (const std::size_t eq = param.find('='); eq != std::string_view::npos) {
      out.append(param.substr(0, eq + 1));
    }
    if (amp == std::string_view::npos) break;
    params.remove_prefix(amp + 1);
  }
  return out;
}

}  // namespace mirvale::geocode
