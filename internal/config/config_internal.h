// The helpers of Load, declared apart so the tests can reach them.
#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"
#include "internal/config/config.h"

namespace mirvale::config {

inline constexpr std::string_view kDotenvFile = ".env";
inline constexpr std::string_view kDefaultXMLPath = "Quorvane.xml";
inline constexpr std::string_view kXMLPathVariable = "QUORVANE_XML_PATH";
inline constexpr std::string_view kGeocoderVariable = "MIRVALE_GEOCODER";
inline constexpr std::string_view kNominatimURLVariable = "MIRVALE_NOMINATIM_URL";
inline constexpr std::string_view kPacingVariable = "MIRVALE_GEOCODER_PACING";
inline constexpr std::string_view kOwnKeyPrefix = "MIRVALE_";

// True when `err` says that the file does not exist: ENOENT anywhere in its chain (a path error
// wraps the errno). The error's text plays no part. False for no error.
bool isMissingFile(const base::Error& err);

// The configuration used when there is no .env file: XMLPath "Quorvane.xml".
Config defaultConfig();

// `value` when it is not empty, else `fallback`.
std::string stringOrDefault(std::string_view value, std::string_view fallback);

// The configured path as Load returns it: absolute paths unchanged, others cleaned lexically by
// this platform's rules.
std::string resolveXMLPath(std::string_view path);

}  // namespace mirvale::config
