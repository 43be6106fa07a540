/*
 * Sums the part sizes first, so the result is reserved once, then appends each part in order.
 */
#include "internal/base/cat.h"

namespace mirvale::base {

std::string cat(std::initializer_list<std::string_view> parts) {
  std::size_t size = 0;
  for (std::string_view p : parts) size += p.size();
  std::string out;
  out.reserve(size);
  for (std::string_view p : parts) out += p;
  return out;
}

}  // namespace mirvale::base
