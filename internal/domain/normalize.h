// Name normalisation shared by the catalogue and the registry service.
#pragma once

#include <string>
#include <string_view>

namespace mirvale::domain {

// NFD, nonspacing marks (Mn) dropped, every other character simple-upper-cased. Nothing is
// trimmed; invalid UTF-8 bytes come out as U+FFFD.
std::string NormalizeCity(std::string_view text);

// NormalizeCity, then A-Z lowered and spaces turned into "-"; everything else unchanged.
std::string Slug(std::string_view city);

}  // namespace mirvale::domain
