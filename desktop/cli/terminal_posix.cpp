/*
 * Asks the POSIX terminal through isatty and the TIOCGWINSZ ioctl. A stream that is not a
 * terminal, or one reporting zero columns, gets 80.
 */
#include "desktop/cli/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace mirvale::cli {

bool IsTerminal(std::FILE* stream) { return ::isatty(fileno(stream)) == 1; }

std::size_t TerminalColumns(std::FILE* stream) {
  const int fd = fileno(stream);
  winsize ws{};
  if (fd >= 0 && ::isatty(fd) == 1 && ::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) {
    return ws.ws_col;
  }
  return 80;
}

}  // namespace mirvale::cli
