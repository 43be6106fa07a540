// The program's start-up: log file, configuration, repository, geocoder, service.
#include "desktop/startup.h"

#include <chrono>
#include <optional>
#include <string>

#include "desktop/modules/on_demand_geocoder.h"
#include "internal/base/quote.h"
#include "internal/config/logger.h"
#include "internal/geocode/client.h"
#include "internal/geocode/client_choice.h"

namespace mirvale::desktop {
namespace {

// The request spacing to use instead of the client's own: off when asked and the geocoder is
// this machine. Says so in the log either way.
std::optional<std::chrono::nanoseconds> pacingSetting(const config::Config& cfg,
                                                      const geocode::GeocoderChoice& choice) {
  if (cfg.GeocoderPacing != kPacingOff) return std::nullopt;
  if (!IsLoopbackURL(choice.baseURL)) {
    config::LogEntry("MIRVALE_GEOCODER_PACING=off ignorado: o geocodificador nao e local");
    return std::nullopt;
  }
  config::LogEntry("Espacamento das consultas desligado (geocodificador local " +
                   base::Shown(geocode::WithoutSecrets(choice.baseURL)) + ")");
  // A negative interval turns the client's spacing off.
  return std::chrono::nanoseconds(-1);
}

}  // namespace

void LogServiceLine(std::string_view line) { config::LogEntry(line); }

std::string DroppedRowReason(const xmlrepo::DroppedRow& row) {
  if (!row.keptCity) return "sem cidade (Url " + base::Quote(row.row.URL) + ")";
  return "mesma cidade e ambiente que " + base::Quote(*row.keptCity) + ", que fica";
}

std::string DroppedRowLine(const xmlrepo::DroppedRow& row) {
  return "Linha descartada ao gravar: " + base::Quote(row.row.City) + " (" + DroppedRowReason(row) +
         ")";
}

Program StartProgram(std::string_view runner, xmlrepo::FileRepoOptions repoOptions) {
  config::OpenLogFile();
  config::LogStartupLine(runner);
  auto cfg = config::Load();
  if (!cfg) config::LogFatal("erro ao carregar .env: " + cfg.error().message());
  // Names only: a value may be a secret.
  for (const std::string& key : cfg->IgnoredKeys) {
    config::LogEntry("Chave ignorada em .env: " + base::Quote(key) +
                     " (so QUORVANE_XML_PATH e MIRVALE_* sao aplicadas)");
  }
  auto choice = geocode::ChooseGeocoder({cfg->Geocoder, cfg->NominatimURL});
  if (!choice) config::LogFatal("erro de configuracao: " + choice.error().message());

  if (!repoOptions.historyFailed) {
    // The change went ahead; the operator learns why it cannot be undone from the history.
    repoOptions.historyFailed = [](const base::Error& err) {
      config::LogEntry("Aviso: a versao anterior nao foi guardada no historico: " + err.message());
    };
  }
  Program p;
  p.cfg = *cfg;
  repoOptions.onDropped = [runner =
                               std::move(repoOptions.onDropped)](const xmlrepo::DroppedRow& row) {
    config::LogEntry(DroppedRowLine(row));
    if (runner) runner(row);
  };
  p.repo = xmlrepo::NewFileRepo(cfg->XMLPath, xmlrepo::DefaultFsEnv(), std::move(repoOptions));
  const bool nominatim = choice->name == geocode::kGeocoderNominatim;
  p.geocoder =
      modules::NewGeocoderOnDemand(*choice, nominatim ? pacingSetting(*cfg, *choice)
                                                      : std::optional<std::chrono::nanoseconds>());
  p.service = app::NewService(p.repo, p.geocoder, LogServiceLine);
  // Outside texts (the settings of .env) are quoted when they hold anything a log line must not.
  config::LogEntry("Repositorio XML: " + base::Shown(cfg->XMLPath));
  config::LogEntry("Geocodificador: " + choice->description);
  return p;
}

void StopProgram() { config::CloseLogFile(); }

bool IsLoopbackURL(std::string_view url) {
  std::size_t schemeEnd = url.find("://");
  if (schemeEnd == std::string_view::npos) return false;
  std::string_view scheme = url.substr(0, schemeEnd);
  if (scheme != "http" && scheme != "https") return false;
  std::string_view authority = url.substr(schemeEnd + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  // User information could hide the real host from a reader; such an address is never local.
  if (authority.find('@') != std::string_view::npos) return false;

  std::string_view host = authority;
  if (host.starts_with("[")) {
    std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && !rest.starts_with(":")) return false;
    return host.substr(1, close - 1) == "::1";
  }
  host = host.substr(0, host.find(':'));
  if (host == "localhost") return true;
  // 127.a.b.c, each part a decimal number from 0 to 255.
  if (!host.starts_with("127.")) return false;
  int parts = 0;
  std::size_t digits = 0;
  int value = 0;
  for (char c : host) {
    if (c == '.') {
      if (digits == 0) return false;
      ++parts;
      digits = 0;
      value = 0;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      if (++digits > 3 || value > 255) return false;
    } else {
      return false;
    }
  }
  return parts == 3 && digits > 0;
}

}  // namespace mirvale::desktop
