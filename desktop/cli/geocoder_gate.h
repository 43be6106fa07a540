// The geocoder as an import asks it: once it has failed without an answer (no network, a name
// that does not resolve, every attempt out of time) or let a line's add run out of time, every
// later line would wait and fail the same way, so the gate closes and those lines fail at once,
// without asking, saying why and how to work offline.
//
// Not thread-safe: one import runs on one thread.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "internal/geocode/client.h"

namespace mirvale::cli {

class GeocoderGate final : public geocode::Client {
 public:
  explicit GeocoderGate(std::shared_ptr<geocode::Client> inner) : inner_(std::move(inner)) {}

  // Asks the inner geocoder while the gate is open; a failure of geocode::UnreachableKind
  // closes it. Closed: "geocode: nao consultado: <why> (para trabalhar sem rede:
  // MIRVALE_GEOCODER=builtin)" at once.
  std::expected<geocode::Coordinates, base::Error> Geocode(const base::Context& ctx,
                                                           std::string_view city,
                                                           std::string_view uf) override;

  // Closes the gate: `why` says what happened ("sem resposta para CIDADE/UF"). Only the first
  // call counts.
  void Close(std::string why);

  bool Closed() const { return !why_.empty(); }
  // What closed the gate; empty while open.
  const std::string& Why() const { return why_; }
  // How many calls failed without asking.
  std::size_t Unasked() const { return unasked_; }

 private:
  std::shared_ptr<geocode::Client> inner_;
  std::string why_;
  std::size_t unasked_ = 0;
};

}  // namespace mirvale::cli
