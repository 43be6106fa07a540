/*
 * Fills a buffer from getrandom until every byte is written.
 */
#include "internal/base/random.h"

#include <sys/random.h>

#include <cerrno>

namespace mirvale::base {

Error FillRandom(std::span<std::byte> out) {
  std::size_t have = 0;
  while (have < out.size()) {
    // A call may return fewer bytes than asked; the next call resumes at offset `have`.
    const ssize_t got = ::getrandom(out.data() + have, out.size() - have, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return SysError(errno);
    }
    have += static_cast<std::size_t>(got);
  }
  return Error();
}

}  // namespace mirvale::base
