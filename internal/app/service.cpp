// The city registry service.
#include "internal/app/service.h"

#include <cmath>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "internal/base/cat.h"
#include "internal/base/quote.h"
#include "internal/cities/catalog.h"
#include "internal/domain/label.h"
#include "internal/domain/normalize.h"
#include "internal/domain/url.h"
#include "internal/geocheck/check.h"

namespace mirvale::app {

// These are fixed errors that AddCity and RemoveCity return either as they stand or wrapped with a
// detail, so callers can tell the case apart from the message.
const base::Error ErrEmptyUF = base::Error::New("app: UF vazia");
const base::Error ErrEmptyCityName = base::Error::New("app: nome da cidade vazio");
const base::Error ErrCityNotInCatalogue =
    base::Error::New("app: cidade nao encontrada no catalogo");
const base::Error ErrCityAlreadyAdded = base::Error::New("app: cidade ja cadastrada");
const base::Error ErrNoSuchRow = base::Error::New("app: nenhuma linha tem esse rotulo");

namespace {

using base::cat;

}  // namespace

Service::Service(std::shared_ptr<xmlrepo::Repo> r, std::shared_ptr<geocode::Client> g, Logger l)
    : repo_(std::move(r)), geocoder_(std::move(g)), logger_(std::move(l)) {}

std::shared_ptr<Service> NewService(std::shared_ptr<xmlrepo::Repo> repo,
                                    std::shared_ptr<geocode::Client> geocoder, Logger logger) {
  return std::make_shared<Service>(std::move(repo), std::move(geocoder), std::move(logger));
}

// The logger may be empty, and then progress lines are simply dropped; no step depends on logging
// succeeding.
void Service::log(std::string_view line) const {
  if (logger_) logger_(line);
}

base::Error Service::AddCity(const base::Context& ctx, std::string_view uf, std::string_view city,
                             std::string_view deployType, std::string_view envType,
                             AddReport* report) {
  // Only zero-length values are refused here; blanks are judged by the catalogue.
  if (uf.empty()) return ErrEmptyUF;
  if (city.empty()) return ErrEmptyCityName;

  log(cat({"Validando cidade ", city, "/", uf, "..."}));
  // From here on only the catalogue's spelling is used, for the duplicate check, the geocoder
  // query and the stored row; the caller's city text appears only in log lines and in the
  // not-found detail.
  std::optional<std::string> canonical = cities::CanonicalName(uf, city);
  if (!canonical) {
    log(cat({"Cidade ", city, "/", uf, " nao encontrada no catalogo."}));
    return base::Error::WithDetail(ErrCityNotInCatalogue, cat({city, "/", uf}));
  }
  const std::string& name = *canonical;

  // The UF takes no part: a city name is held once per environment across all UFs.
  const std::string wantedCity = domain::NormalizeCity(name);
  // The environment passes through the same normalisation as each row's EnvType, so "DEMO" and
  // "Demo" meet as one key.
  const std::string wantedEnv = domain::NormalizeCity(envType);
  std::string holder;
  // The predicate records the City label of the row that matches, so that both duplicate errors
  // below can name the row already holding the key.
  auto duplicate = repo_->Any([&](const domain::CentralRecord& row) {
    if (domain::NormalizeCity(row.EnvType) != wantedEnv ||
        domain::NormalizeCity(domain::parseCanonicalCity(row.City)) != wantedCity) {
      return false;
    }
    holder = row.City;
    return true;
  });
  // A failure to read the rows stops the add before any geocoder call and before anything is
  // written.
  if (!duplicate) {
    log(cat({"Falha ao listar cidades existentes: ", duplicate.error().message()}));
    return duplicate.error();
  }
  if (*duplicate) {
    log(cat({"Cidade ", name, " (", envType, ") ja esta cadastrada."}));
    // If the holder's UF is the caller's UF, the plain ErrCityAlreadyAdded is returned. A holder
    // from another UF gets its own message and a KeyHeldKind carrying the holder label, still
    // wrapping ErrCityAlreadyAdded.
    if (domain::NormalizeCity(domain::parseUFFromDisplay(holder)) == domain::NormalizeCity(uf)) {
      return base::Error::WithDetail(ErrCityAlreadyAdded, cat({name, "/", envType}));
    }
    // A namesake of another UF: the operator must learn that the file cannot hold both, and why.
    return base::Error::WithKind(cat({"a linha ", holder, " já usa a chave ", name, "/", envType,
                                      " (o arquivo identifica uma linha por cidade e ambiente)"}),
                                 std::make_shared<const KeyHeldKind>(holder), ErrCityAlreadyAdded);
  }

  log(cat({"Buscando coordenadas para ", name, "/", uf, "..."}));
  // The geocoder runs only after both refusals are ruled out, and it receives the caller's
  // context, so a deadline on ctx bounds this call.
  auto coords = geocoder_->Geocode(ctx, name, uf);
  if (!coords) {
    log(cat({"Falha na geocodificacao de ", name, ": ", coords.error().message()}));
    return coords.error();
  }

  domain::CentralRecord record;
  // The label, URL and map are built from the canonical name. The deploy and environment types are
  // stored exactly as passed, not normalised.
  record.City = domain::formatDisplayCity(name, uf, deployType, envType);
  record.URL = domain::BuildURL(name, uf, deployType, envType);
  record.Map = domain::BuildMap(coords->lat, coords->lon);
  record.EnvType = std::string(envType);
  record.DeployType = std::string(deployType);

  log(cat({"Salvando registro de ", name, "..."}));
  if (base::Error err = repo_->Add(record)) {
    log(cat({"Falha ao salvar ", name, ": ", err.message()}));
    return err;
  }

  log(cat({"Cidade ", name, " adicionada com sucesso."}));
  // The built-in geocoder answers the seat itself, so only another geocoder's answer can warn.
  const geocheck::Verdict verdict =
      geocheck::CheckCoordinates(uf, name, {coords->lat, coords->lon});
  // This check comes after the row is saved, so a far-off point only warns and never undoes the
  // add. For example, seatKm 12.6 rounds to "13 km". The report is optional, and a null report
  // still gets the log line.
  if (verdict.flagged() && verdict.seat) {
    std::string warning =
        cat({"Aviso: coordenadas de ", name, "/", verdict.uf, " a ",
             std::to_string(std::lround(verdict.seatKm)), " km da sede municipal."});
    log(warning);
    if (report) report->coordinatesWarning = std::move(warning);
  }
  return {};
}

base::Error Service::RemoveCity(std::string_view label) {
  // An empty label is refused with the same error as an empty city name in AddCity.
  if (label.empty()) return ErrEmptyCityName;

  // The label is split into the city and environment that the repository removes by, so any
  // display label resolving to the same pair removes the same rows.
  const std::string city = domain::parseCanonicalCity(label);
  const std::string env = domain::parseEnvFromDisplay(label);
  // Shown forms of caller text are used in every log line and in the ErrNoSuchRow detail.
  const std::string shownCity = base::Shown(city);
  const std::string shownEnv = base::Shown(env);
  log(cat({"Removendo ", shownCity, " (", shownEnv, ")..."}));
  auto removed = repo_->RemoveRows(city, env);
  if (!removed) {
    log(cat({"Falha ao remover ", shownCity, "/", shownEnv, ": ", removed.error().message()}));
    return removed.error();
  }
  // Nothing removed is no success: the operator asked for a row that is not there (removed
  // meanwhile, or a label that no row has).
  if (*removed == 0) {
    log(cat({"Nenhuma linha de ", shownCity, " (", shownEnv, ") para remover."}));
    return base::Error::WithDetail(ErrNoSuchRow, base::Shown(label));
  }
  log(cat({"Cidade ", shownCity, " (", shownEnv, ") removida."}));
  return {};
}

// The repository is cleared in one call, and a failure is logged and returned unchanged.
base::Error Service::RemoveAll() {
  log("Removendo todas as cidades...");
  if (base::Error err = repo_->RemoveAll()) {
    log(cat({"Falha ao remover todas as cidades: ", err.message()}));
    return err;
  }
  log("Todas as cidades foram removidas.");
  return {};
}

// History, restore, path and version tag pass straight through to the repository, without logging.
std::expected<std::vector<xmlrepo::HistoryVersion>, base::Error> Service::History() {
  return repo_->History();
}

base::Error Service::RestoreVersion(std::uint64_t id) { return repo_->RestoreVersion(id); }

const std::string& Service::FilePath() const { return repo_->Path(); }

std::expected<std::string, base::Error> Service::FileVersionTag() { return repo_->VersionTag(); }

// Unlike the pass-throughs above, a failed listing is logged before its error is returned.
std::expected<std::vector<domain::CentralRecord>, base::Error> Service::ListCities() {
  auto rows = repo_->List();
  if (!rows) {
    log(cat({"Falha ao listar cidades: ", rows.error().message()}));
    return std::unexpected(rows.error());
  }
  return rows;
}

}  // namespace mirvale::app
