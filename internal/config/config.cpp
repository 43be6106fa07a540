#include "internal/config/config.h"

#include <cerrno>
#include <cstdlib>

#include "internal/base/system.h"
#include "internal/config/config_internal.h"
#include "internal/config/dotenv.h"
#include "internal/config/path_clean.h"

namespace mirvale::config {

bool isMissingFile(const base::Error& err) {
  // Only the operating system's own answer counts: a reader's message may quote the file's text,
  // and a malformed file whose comment says "not found" must not pass for an absent one.
  return base::ErrnoOf(err) == ENOENT;
}

Config defaultConfig() {
  Config cfg;
  cfg.XMLPath = std::string(kDefaultXMLPath);
  return cfg;
}

std::string stringOrDefault(std::string_view value, std::string_view fallback) {
  return std::string(value.empty() ? fallback : value);
}

std::string resolveXMLPath(std::string_view path) {
#ifdef _WIN32
  return isWindowsAbs(path) ? std::string(path) : cleanWindowsPath(path);
#else
  return isPosixAbs(path) ? std::string(path) : cleanPosixPath(path);
#endif
}

namespace {

std::string getenvOrEmpty(std::string_view name) {
  return base::GetEnv(std::string(name)).value_or("");
}

}  // namespace

bool IsOwnKey(std::string_view key) {
  return key == kXMLPathVariable || key.starts_with(kOwnKeyPrefix);
}

std::expected<Config, base::Error> Load() {
  Config cfg;
  auto ignored = loadDotenv(std::string(kDotenvFile), IsOwnKey);
  if (!ignored) {
    if (!isMissingFile(ignored.error())) {
      return std::unexpected(base::Error::Wrap("carregando .env (obrigatorio)", ignored.error()));
    }
    // Without a .env file the XML path's variable is deliberately not consulted.
    cfg = defaultConfig();
  } else {
    cfg.XMLPath = resolveXMLPath(stringOrDefault(getenvOrEmpty(kXMLPathVariable), kDefaultXMLPath));
    cfg.IgnoredKeys = std::move(*ignored);
  }
  cfg.Geocoder = getenvOrEmpty(kGeocoderVariable);
  cfg.NominatimURL = getenvOrEmpty(kNominatimURLVariable);
  cfg.GeocoderPacing = getenvOrEmpty(kPacingVariable);
  return cfg;
}

}  // namespace mirvale::config
