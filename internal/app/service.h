// The city registry service: the add, remove-one, remove-all and list use cases over the
// municipality catalogue, the parameter-file repository and the geocoder.
//
// An add writes a row only after the catalogue check, the duplicate check and the geocoding have
// passed, in that order. Progress is reported one line at a time through an optional logger
// callback. The service holds no lock and no mutable state: every operation runs on the caller's
// thread, which also receives the logger calls, so it is safe to use from several threads at once
// as long as its repository and geocoder are.
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/domain/record.h"
#include "internal/geocode/client.h"
#include "internal/xmlrepo/repo.h"

namespace mirvale::app {

// Fixed error values; callers find them anywhere in a chain with Error::Is.
extern const base::Error ErrEmptyUF;             // "app: UF vazia"
extern const base::Error ErrEmptyCityName;       // "app: nome da cidade vazio"
extern const base::Error ErrCityNotInCatalogue;  // "app: cidade nao encontrada no catalogo"
extern const base::Error ErrCityAlreadyAdded;    // "app: cidade ja cadastrada"
extern const base::Error ErrNoSuchRow;           // "app: nenhuma linha tem esse rotulo"

// The kind of the ErrCityAlreadyAdded error of an add refused because a row of another UF holds
// the record key (city and environment): a namesake, not the same municipality.
class KeyHeldKind : public base::ErrorKind {
 public:
  explicit KeyHeldKind(std::string holderLabel) : holder(std::move(holderLabel)) {}
  const std::string holder;  // the display label of the row that holds the key
};

// What a successful add tells beside its success.
struct AddReport {
  // "Aviso: coordenadas de CIDADE/UF a N km da sede municipal." when the geocoder's answer is not
  // plausible for the municipality (see internal/geocheck/check.h); empty otherwise. The row is
  // written all the same.
  std::string coordinatesWarning;
};

// Receives one progress line, without time stamp or line end. May be empty (no logging).
using Logger = std::function<void(std::string_view line)>;

class Service {
 public:
  Service(std::shared_ptr<xmlrepo::Repo> repo, std::shared_ptr<geocode::Client> geocoder,
          Logger logger);

  // Validates the pair against the catalogue, refuses a city already held for that environment
  // (in any UF: when the row is of another UF the error says which row holds the key and carries
  // KeyHeldKind), geocodes it within `ctx` and saves the derived row. uf, deployType and envType
  // are used exactly as given. Errors of the repository and the geocoder come back unchanged.
  // After a successful save the coordinates are checked against the municipal seat; a warning
  // is logged after the success line and, when `report` is given, handed back in it.
  base::Error AddCity(const base::Context& ctx, std::string_view uf, std::string_view city,
                      std::string_view deployType, std::string_view envType,
                      AddReport* report = nullptr);
  // Removes the rows of the label's city part and environment ("Default" without a fourth part).
  // A removal that matched no row is the error "app: nenhuma linha tem esse rotulo: <label>"
  // (wrapping ErrNoSuchRow, the label as base::Shown gives it).
  base::Error RemoveCity(std::string_view label);
  // Empties the parameter file.
  base::Error RemoveAll();
  // The rows in the repository's order; no list on error.
  std::expected<std::vector<domain::CentralRecord>, base::Error> ListCities();

  // The repository's kept versions, newest first, and putting one back (xmlrepo/history.h).
  std::expected<std::vector<xmlrepo::HistoryVersion>, base::Error> History();
  base::Error RestoreVersion(std::uint64_t id);
  // The parameter file's path, and a text that changes whenever the file may have (one stat).
  const std::string& FilePath() const;
  std::expected<std::string, base::Error> FileVersionTag();

  // Hands `line` to the logger callback, or drops it when there is none.
  void log(std::string_view line) const;

 private:
  const std::shared_ptr<xmlrepo::Repo> repo_;
  const std::shared_ptr<geocode::Client> geocoder_;
  const Logger logger_;
};

std::shared_ptr<Service> NewService(std::shared_ptr<xmlrepo::Repo> repo,
                                    std::shared_ptr<geocode::Client> geocoder, Logger logger);

}  // namespace mirvale::app
