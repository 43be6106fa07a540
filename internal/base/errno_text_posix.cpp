#include "internal/base/errno_text.h"

#include <cstring>

namespace mirvale::base {

std::string PlatformErrnoText(int code) {
  // strerror is not guaranteed thread-safe; strerror_r (GNU form) is.
  char buf[256];
  return strerror_r(code, buf, sizeof buf);
}

}  // namespace mirvale::base
