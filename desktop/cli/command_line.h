// Reading the command line: `mirvale [--serve [--port N]]` for the window or browser mode, or
// `mirvale COMMAND ...` for one command of commands.cpp; help (also `mirvale help COMMAND`) and
// version (also -V).
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "desktop/cli/command.h"

namespace mirvale::cli {

struct ParsedCommandLine {
  // Set when the process should end at once with this status: after help or version (0), or
  // after wrong usage (2, with the message already on standard error).
  std::optional<int> exitNow;
  // The command to run, bound to its parsed options; empty for the window or browser mode.
  std::string commandName;
  std::function<int(Runtime&)> run;
  // Without a command: --serve and its --port.
  bool serve = false;
  int port = 0;
};

// Help and version go to `out` (wrapped at its terminal's width), usage errors to `err`.
ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::FILE* out,
                                   std::FILE* err);

// Runs the parsed command on `out` and `err` and returns the process's exit status: the
// command's, or 1 when its output could not be written or it ended in an unexpected failure.
int RunCommand(const ParsedCommandLine& parsed, std::FILE* out, std::FILE* err);

}  // namespace mirvale::cli
