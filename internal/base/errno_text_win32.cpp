#include "internal/base/errno_text.h"

#include <cstring>

namespace mirvale::base {

std::string PlatformErrnoText(int code) {
  // The C runtime's strerror shares one buffer between threads; strerror_s fills the caller's.
  char buf[256];
  if (strerror_s(buf, sizeof buf, code) != 0) return "Unknown error " + std::to_string(code);
  return buf;
}

}  // namespace mirvale::base
