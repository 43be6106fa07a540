// The deploy and environment types an operator may choose, as the page offers them.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

namespace mirvale::cli {

inline constexpr std::array<std::string_view, 2> kDeployTypes{"ONPREMISE", "CLOUD"};
inline constexpr std::array<std::string_view, 3> kEnvTypes{"Default", "Demo", "Teste"};
inline constexpr std::string_view kDefaultDeployType = "CLOUD";
inline constexpr std::string_view kDefaultEnvType = "Default";

// The choice that `value` names in any ASCII letter case, spelt as listed; std::nullopt when it
// names none.
std::optional<std::string_view> CanonicalChoice(std::string_view value,
                                                std::span<const std::string_view> choices);

// "A, B ou C": the choices as a message lists them.
std::string ListChoices(std::span<const std::string_view> choices);

}  // namespace mirvale::cli
