// The program's start-up: log file, configuration, repository, geocoder, service.
#include "desktop/startup.h"

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "desktop/modules/on_demand_geocoder.h"
#include "internal/base/quote.h"
#include "internal/config/logger.h"
#include "internal/domain/text.h"
#include "internal/geocode/client.h"

namespace mirvale::desktop {
namespace {

bool equalFoldASCII(std::string_view a, std::string_view b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The geocoder's address as the Nominatim client will read it: MIRVALE_NOMINATIM_URL when set
// and not blank, else the public service.
std::string geocoderURL() {
  if (const char* url = std::getenv("MIRVALE_NOMINATIM_URL")) {
    std::string_view trimmed = domain::trimSpace(url);
    if (!trimmed.empty()) return std::string(trimmed);
  }
  return geocode::kDefaultBaseURL;
}

// The request spacing to use instead of the client's own: off when asked and the geocoder is
// this machine. Says so in the log either way.
std::optional<std::chrono::nanoseconds> pacingSetting() {
  const char* value = std::getenv(kPacingVariable);
  if (value == nullptr || std::string_view(value) != "off") return std::nullopt;
  const std::string url = geocoderURL();
  if (!IsLoopbackURL(url)) {
    config::LogEntry(std::string(kPacingVariable) + "=off ignorado: o geocodificador nao e local");
    return std::nullopt;
  }
  config::LogEntry("Espacamento das consultas desligado (geocodificador local " + url + ")");
  // A negative interval turns the client's spacing off.
  return std::chrono::nanoseconds(-1);
}

}  // namespace

void LogServiceLine(std::string_view line) { config::LogEntry(line); }

Program StartProgram(std::string_view runner) {
  config::OpenLogFile();
  config::LogStartupLine(runner);
  auto cfg = config::Load();
  if (!cfg) config::LogFatal("erro ao carregar .env: " + cfg.error().message());
  // Judged after Load has applied .env: the description names MIRVALE_NOMINATIM_URL.
  auto plan = PlanGeocoder(cfg->Geocoder);
  if (!plan) config::LogFatal("erro de configuracao: " + plan.error().message());

  Program p;
  p.cfg = *cfg;
  p.repo = xmlrepo::NewFileRepo(cfg->XMLPath);
  const bool nominatim = plan->name == geocode::kGeocoderNominatim;
  p.geocoder = modules::NewGeocoderOnDemand(
      plan->name, nominatim ? pacingSetting() : std::optional<std::chrono::nanoseconds>());
  p.service = app::NewService(p.repo, p.geocoder, LogServiceLine);
  config::LogEntry("Repositorio XML: " + cfg->XMLPath);
  config::LogEntry("Geocodificador: " + plan->description);
  return p;
}

std::expected<GeocoderPlan, base::Error> PlanGeocoder(std::string_view name) {
  const std::string_view wanted = domain::trimSpace(name);
  if (wanted.empty() || equalFoldASCII(wanted, geocode::kGeocoderNominatim)) {
    return GeocoderPlan{std::string(geocode::kGeocoderNominatim),
                        std::string(geocode::kGeocoderNominatim) + " (" + geocoderURL() + ")"};
  }
  if (equalFoldASCII(wanted, geocode::kGeocoderBuiltin)) {
    return GeocoderPlan{
        std::string(geocode::kGeocoderBuiltin),
        std::string(geocode::kGeocoderBuiltin) + " (coordenadas embutidas, sem rede)"};
  }
  return std::unexpected(base::Error::New("geocode: geocodificador desconhecido " +
                                          base::Quote(name) +
                                          " em MIRVALE_GEOCODER (use nominatim ou builtin)"));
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
