// What the service refuses from a caller before any work: the checks every front end (the
// window's bound methods, the command line) applies to an add's and a removal's arguments, and
// how long one add may take.
//
// Pure; callable from any thread.
#pragma once

#include <chrono>
#include <string_view>

#include "internal/base/error.h"

namespace mirvale::app {

// Each add gets a fresh deadline this far ahead (geocoding included).
inline constexpr std::chrono::seconds kAddTimeout{30};

// What AddCity refuses before the service sees the call: any argument with a control
// character (a line feed in the environment would reach the row's Url), and deploy and
// environment types that name none of GetDeployTypes/GetEnvTypes once trimmed and compared
// without regard to ASCII case ("DEFAULT" is "Default"). No error when the four are acceptable.
base::Error CheckAddArguments(std::string_view uf, std::string_view city,
                              std::string_view deployType, std::string_view envType);

// What RemoveCity refuses before the service sees the call: a label with a control character
// (Unicode's Cc), as AddCity refuses one in its arguments. No error for any other label.
base::Error CheckRemoveArgument(std::string_view label);
}  // namespace mirvale::app
