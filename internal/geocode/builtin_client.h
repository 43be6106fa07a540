// The geocoder that needs no network: answers from the coordinates of the municipal seats
// compiled in with the catalogue.
//
// Every municipality of the catalogue has its seat, so an add of a catalogue city always finds
// coordinates. No request is made, nothing is paced or retried, and a call takes microseconds
// (the first one also reads the table, about 2 ms).
//
// Geocode may be called from any thread, by several threads at once.
#pragma once

#include <expected>
#include <memory>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/geocode/client.h"

namespace mirvale::geocode {

class BuiltinClient : public Client {
 public:
  // The seat of `city` in `uf` (trimmed, then normalised as the catalogue does). Errors: the
  // caller's context error when it has already ended; "geocode: cidade e UF sao obrigatorios"
  // for a blank city or uf; ErrNotFound, wrapped with "city/uf", for a pair the table lacks.
  std::expected<Coordinates, base::Error> Geocode(const base::Context& ctx, std::string_view city,
                                                  std::string_view uf) override;
};

std::shared_ptr<BuiltinClient> NewBuiltinClient();

}  // namespace mirvale::geocode
