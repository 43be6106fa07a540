// A reader's view of a file being read: it asks for the next bytes where it wants them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string_view>

namespace mirvale::xmlrepo {

// The next bytes of a file: writes up to `room` bytes at `into` and says how many; 0 at the end
// (and after a failure, which its owner keeps).
using ByteSource = std::function<std::size_t(char* into, std::size_t room)>;

// The source of bytes already in memory; `rest` shrinks as they are taken and must outlive it.
inline ByteSource SourceOf(std::string_view& rest) {
  return [&rest](char* into, std::size_t room) {
    const std::size_t n = std::min(room, rest.size());
    rest.copy(into, n);
    rest.remove_prefix(n);
    return n;
  };
}

}  // namespace mirvale::xmlrepo
