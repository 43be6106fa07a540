#include "desktop/cli/terminal.h"

#include <io.h>
#include <windows.h>

namespace mirvale::cli {

namespace {

// The console behind `stream`, or null when it writes to a file or a pipe (where _isatty would
// also say yes for the NUL device).
HANDLE consoleOf(std::FILE* stream) {
  const int fd = _fileno(stream);
  if (fd < 0) return nullptr;
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  DWORD mode = 0;
  if (h == INVALID_HANDLE_VALUE || !GetConsoleMode(h, &mode)) return nullptr;
  return h;
}

}  // namespace

bool IsTerminal(std::FILE* stream) { return consoleOf(stream) != nullptr; }

std::size_t TerminalColumns(std::FILE* stream) {
  const HANDLE h = consoleOf(stream);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (h != nullptr && GetConsoleScreenBufferInfo(h, &info)) {
    const int width = info.srWindow.Right - info.srWindow.Left + 1;
    if (width > 0) return static_cast<std::size_t>(width);
  }
  return 80;
}

}  // namespace mirvale::cli
