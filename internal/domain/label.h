// The display label of a row ("CITY - UF - DEPLOY[ - ENV]") and its parsers: pure functions,
// safe on any thread.
#pragma once

#include <string>
#include <string_view>

namespace mirvale::domain {

std::string formatDisplayCity(std::string_view city, std::string_view uf,
                              std::string_view deployType, std::string_view envType);
// The text before the first " - ", trimmed.
std::string parseCanonicalCity(std::string_view label);
// The second " - " field (the UF) trimmed, or empty when there is none.
std::string parseUFFromDisplay(std::string_view label);
// The fourth " - " field trimmed and upper-cased, or "Default" when there is none.
std::string parseEnvFromDisplay(std::string_view label);

}  // namespace mirvale::domain
