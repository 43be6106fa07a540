/*
 * Wraps a geocoder so that, after the first unreachable failure, every later call fails at once
 * without asking and is counted.
 */
#include "desktop/cli/geocoder_gate.h"

#include <utility>

namespace mirvale::cli {

std::expected<geocode::Coordinates, base::Error> GeocoderGate::Geocode(const base::Context& ctx,
                                                                       std::string_view city,
                                                                       std::string_view uf) {
  if (Closed()) {
    ++unasked_;
    return std::unexpected(
        base::Error::New("geocode: nao consultado: " + why_ +
                         " (para trabalhar sem rede: MIRVALE_GEOCODER=builtin)"));
  }
  auto got = inner_->Geocode(ctx, city, uf);
  // Only UnreachableKind closes the gate. Other failures return as they are and leave it open.
  if (!got && got.error().As<geocode::UnreachableKind>() != nullptr) {
    Close("sem resposta do geocodificador para " + std::string(city) + "/" + std::string(uf));
  }
  return got;
}

void GeocoderGate::Close(std::string why) {
  // Closed() only tests that why_ is non-empty, so the first reason stays and an empty reason does
  // not close the gate.
  if (!Closed()) why_ = std::move(why);
}

}  // namespace mirvale::cli
