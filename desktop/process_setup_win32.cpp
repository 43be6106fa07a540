#include "desktop/process_setup.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstdio>

#include "internal/base/win32.h"

namespace mirvale::desktop {

std::vector<std::string> PrepareProcess(int argc, char** argv) {
  SetConsoleOutputCP(CP_UTF8);
  SetConsoleCP(CP_UTF8);
  for (std::FILE* stream : {stdin, stdout, stderr}) (void)_setmode(_fileno(stream), _O_BINARY);
  // The C runtime buffers nothing written to a character device other than a console (NUL, a
  // serial port), so `list > NUL` would make one system call per row. Anything but a console is
  // fully buffered, as the C library on Linux buffers anything but a terminal; the commands
  // flush where a reader waits for a line.
  DWORD mode = 0;
  if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode)) {
    (void)std::setvbuf(stdout, nullptr, _IOFBF, 64 * 1024);
  }

  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  args.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) args.push_back(base::Narrow(wide[i]));
  LocalFree(wide);
  return args;
}

void KeepRunningOnClosedOutput() {}

void EndByClosedOutput() {}

}  // namespace mirvale::desktop
