// The deploy and environment types a row may have: the one list that the page's selects
// (App::GetDeployTypes, App::GetEnvTypes), the bound AddCity and the command line all use.
//
// Pure; callable from any thread.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mirvale::domain {

inline constexpr std::array<std::string_view, 2> kDeployTypes{"ONPREMISE", "CLOUD"};
inline constexpr std::array<std::string_view, 3> kEnvTypes{"Default", "Demo", "Teste"};
inline constexpr std::string_view kDefaultDeployType = "CLOUD";
inline constexpr std::string_view kDefaultEnvType = "Default";

// The type of `types` that `value` names once trimmed of white space, with ASCII letters
// compared without regard to case ("DEFAULT" names "Default"), spelt as listed; std::nullopt
// when it names none.
std::optional<std::string_view> MatchType(std::string_view value,
                                          std::span<const std::string_view> types);

// "A, B ou C": the choices as a message lists them.
std::string ListChoices(std::span<const std::string_view> choices);

// Whether `text` holds a control character (Unicode's Cc: U+0000 to U+001F and U+007F to
// U+009F). Bytes that are not valid UTF-8 are not judged here.
bool HasControlCharacter(std::string_view text);

}  // namespace mirvale::domain
