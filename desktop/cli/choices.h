// The deploy and environment types an operator may choose (the domain's one list), as the
// command line matches and lists them.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "internal/domain/record_types.h"

namespace mirvale::cli {

using domain::kDefaultDeployType;
using domain::kDefaultEnvType;
using domain::kDeployTypes;
using domain::kEnvTypes;

// The choice that `value` names in any ASCII letter case, spelt as listed; std::nullopt when it
// names none.
std::optional<std::string_view> CanonicalChoice(std::string_view value,
                                                std::span<const std::string_view> choices);

// "A, B ou C": the choices as a message lists them.
std::string ListChoices(std::span<const std::string_view> choices);

}  // namespace mirvale::cli
