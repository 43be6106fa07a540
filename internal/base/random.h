// The operating system's random source (getrandom), for secrets and unique names.
#pragma once

#include <cstddef>
#include <span>

#include "internal/base/error.h"

namespace mirvale::base {

// Fills `out` from the kernel's generator, retrying short reads and interrupted calls. Returns
// the empty Error on success, else SysError(errno) with `out` partly filled.
Error FillRandom(std::span<std::byte> out);

}  // namespace mirvale::base
