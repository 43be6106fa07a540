// A reader's view of a file being read: it asks for the next bytes where it wants them.
#pragma once

#include <cstddef>
#include <functional>

namespace mirvale::xmlrepo {

// The next bytes of a file: writes up to `room` bytes at `into` and says how many; 0 at the end
// (and after a failure, which its owner keeps).
using ByteSource = std::function<std::size_t(char* into, std::size_t room)>;

}  // namespace mirvale::xmlrepo
