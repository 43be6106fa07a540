/*
 * Answers Geocode from the compiled-in seat table through cities::SeatLocation, with no state in
 * the client. The context is checked first. City and UF are then trimmed and must not be blank. A
 * pair that is not found becomes ErrNotFound, carrying either the table's load error or "city/uf".
 */
#include "internal/geocode/builtin_client.h"

#include <string>

#include "internal/cities/seat_coordinates.h"
#include "internal/geocode/text.h"

namespace mirvale::geocode {

std::expected<Coordinates, base::Error> BuiltinClient::Geocode(const base::Context& ctx,
                                                               std::string_view city,
                                                               std::string_view uf) {
  if (base::Error err = ctx.Err()) return std::unexpected(err);
  const std::string_view trimmedCity = trimSpace(city);
  const std::string_view trimmedUF = trimSpace(uf);
  if (trimmedCity.empty() || trimmedUF.empty()) {
    return std::unexpected(base::Error::New("geocode: cidade e UF sao obrigatorios"));
  }
  std::optional<cities::LatLon> seat = cities::SeatLocation(trimmedUF, trimmedCity);
  if (!seat) {
    // The table could only be unreadable if the build embedded a broken one; say so rather
    // than let every city look unknown.
    if (const base::Error& broken = cities::SeatTableError()) {
      return std::unexpected(base::Error::WithDetail(ErrNotFound, broken.message()));
    }
    // The detail keeps the trimmed text as the caller spelled it, not the normalised form, so " xx
    // " gives "Itajai/xx".
    return std::unexpected(base::Error::WithDetail(
        ErrNotFound, std::string(trimmedCity) + "/" + std::string(trimmedUF)));
  }
  return Coordinates{seat->lat, seat->lon};
}

std::shared_ptr<BuiltinClient> NewBuiltinClient() { return std::make_shared<BuiltinClient>(); }

}  // namespace mirvale::geocode
