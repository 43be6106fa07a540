// The catalogue's names closest to a city that the catalogue does not know under its UF.
#pragma once

#include <string>
#include <string_view>

namespace mirvale::cli {

// "Cidades parecidas: SAO PAULO; em outras UFs: SAO PAULO DO POTENGI/RN": up to five names of
// `uf` and then up to five of the other UFs with their UF, closest first, compared without
// regard to case and accents; empty when no name is close.
std::string CitySuggestions(std::string_view uf, std::string_view city);

}  // namespace mirvale::cli
