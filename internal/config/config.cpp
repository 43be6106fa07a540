#include "internal/config/config.h"

#include <cerrno>
#include <cstdlib>

#include "internal/config/config_internal.h"
#include "internal/config/dotenv.h"
#include "internal/config/path_clean.h"

namespace mirvale::config {

bool isMissingFile(const base::Error& err) {
  if (!err) return false;
  if (const auto* sys = err.As<base::SysErrorKind>()) {
    if (sys->code() == ENOENT || sys->code() == ENOTDIR) return true;
  }
  const std::string& text = err.message();
  for (std::string_view needle : {"no such file", "cannot find the path", "not found"}) {
    if (text.find(needle) != std::string::npos) return true;
  }
  return false;
}

Config defaultConfig() { return Config{std::string(kDefaultXMLPath)}; }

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

std::expected<Config, base::Error> Load() {
  if (base::Error err = loadDotenv(std::string(kDotenvFile))) {
    // Without a .env file the environment variable is deliberately not consulted.
    if (isMissingFile(err)) return defaultConfig();
    return std::unexpected(
        base::Error::Wrap("carregando .env (obrigatorio): " + err.message(), err));
  }
  const char* value = std::getenv(std::string(kXMLPathVariable).c_str());
  const std::string path = stringOrDefault(value ? value : "", kDefaultXMLPath);
  return Config{resolveXMLPath(path)};
}

}  // namespace mirvale::config
