// The built-in catalogue of the 27 UFs and their municipalities.
//
// Decoded from a JSON text compiled into the program on first use (once, thread-safe), read-only
// afterwards. Every list handed out is a fresh copy; std::nullopt means "no list".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mirvale::cities {

// The UF codes in catalogue order (RO .. DF), or no list when the catalogue failed to decode.
std::optional<std::vector<std::string>> ListUFs();
// The names of `uf` (normalised first: "sp" works), or no list for an unknown UF.
std::optional<std::vector<std::string>> ListCities(std::string_view uf);
// The canonical name of `city` under `uf`, or std::nullopt when the catalogue lacks the pair.
std::optional<std::string> CanonicalName(std::string_view uf, std::string_view city);
// All names of all UFs, UFs in catalogue order; a name under several UFs occurs once per UF.
std::vector<std::string> fetchAllCities();

}  // namespace mirvale::cities
