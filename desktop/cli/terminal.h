// What the command line asks of the terminal, one file per platform (terminal_posix.cpp,
// terminal_win32.cpp).
#pragma once

#include <cstdio>

namespace mirvale::cli {

// Whether `stream` writes to a terminal (a console on Windows).
bool IsTerminal(std::FILE* stream);

// The width of the terminal that `stream` writes to, or 80 when it is not a terminal or does
// not say.
std::size_t TerminalColumns(std::FILE* stream);

}  // namespace mirvale::cli
