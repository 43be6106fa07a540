// Reading the command line: `mirvale [--serve [--port N]]` for the window or browser mode, or
// `mirvale COMMAND ...` for one command of the table in commands.cpp; help and version.
#pragma once

#include <cstdio>
#include <optional>

#include "desktop/cli/command.h"

namespace mirvale::cli {

struct ParsedCommandLine {
  // Set when the process should end at once with this status: after --help or --version
  // (0), or after wrong usage (2, with the message already on standard error).
  std::optional<int> exitNow;
  // The command to run, with its arguments; null for the window or browser mode.
  const CommandEntry* command = nullptr;
  Args args;
  // Without a command: --serve and its --port.
  bool serve = false;
  int port = 0;
};

// Help and version go to `out`, usage errors to `err`.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::FILE* out,
                                   std::FILE* err);

}  // namespace mirvale::cli
