// The commands of the command line: what each one is bound to and what it runs with.
//
// Each command lives in a file of its own, as in CLI11's subcommand examples: a Setup function
// adds the command to the parser with its options typed and bound to the command's own options
// struct, and returns the Command that runs it with those options once the words are parsed.
// Run returns the process's exit status:
//   0 success, 1 the operation failed (for an import: any line failed), 2 wrong usage,
//   130 an import stopped by Ctrl-C, 141 standard output closed by its reader (as git and the
//   GNU tools end: killed by SIGPIPE, which the shell shows as 128 + 13).
// Results go to standard output, one item a line; errors and progress to standard error.
#pragma once

#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "desktop/startup.h"

namespace CLI {
class App;
}

namespace mirvale::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;  // 128 + SIGINT, as shells report it
inline constexpr int kExitClosedPipe = 141;   // 128 + SIGPIPE

// What a command runs with: its output streams and, on demand, the program as the window has it.
class Runtime {
 public:
  Runtime(std::string_view commandName, std::FILE* out, std::FILE* err);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  std::FILE* out() const { return out_; }
  std::FILE* err() const { return err_; }
  // Writes `line` and a line feed to standard output / standard error. Once a write to standard
  // output has failed, later results are dropped. Results are written as given (each command
  // shows outside text with base::Shown or base::JsonPrintable); an error line goes through
  // base::OneLine, since it may end in a server's or a file's text.
  void Result(std::string_view line);
  // True once standard output's reader has gone (`mirvale list | head -2`): nothing more can
  // reach it, so a command may stop producing results.
  bool OutputClosed() const { return outErrno_ == EPIPE; }
  void Error(std::string_view line) const;
  // Wrong usage found once the words were parsed: "mirvale <command>: <message>" and the hint
  // to the command's help on standard error; returns kExitUsage.
  int Usage(std::string_view message) const;

  // Flushes standard output. When anything written there was lost (a full disk) says so on
  // standard error and turns a status of 0 into 1. A closed pipe is the reader's choice, not a
  // failure: nothing is said and the status becomes kExitClosedPipe.
  int Finish(int status);

  // Starts the program on the first call (log file, start-up line, configuration, repository,
  // geocoder, service; a configuration error ends the process with exit status 1); the log file
  // is closed when the Runtime ends. `repoOptions`, the repository's, count on the first call.
  desktop::Program& program(xmlrepo::FileRepoOptions repoOptions = {});

 private:
  std::string command_;
  std::FILE* out_;
  std::FILE* err_;
  int outErrno_ = 0;  // the first failed write to standard output, or 0
  std::optional<desktop::Program> program_;
};

// One command as the parser binds it: its subcommand, and what runs it with the options the
// parse filled in.
struct Command {
  CLI::App* app = nullptr;
  std::function<int(Runtime&)> run;
};

using CommandSetup = Command (*)(CLI::App& parent);

// Every command, in the order `mirvale --help` lists them. A new command is one file with its
// Setup function and one line in commands.cpp.
std::span<const CommandSetup> Commands();

Command SetupAdd(CLI::App& parent);
Command SetupHistory(CLI::App& parent);
Command SetupImport(CLI::App& parent);
Command SetupList(CLI::App& parent);
Command SetupRemove(CLI::App& parent);
Command SetupRemoveAll(CLI::App& parent);
Command SetupRestore(CLI::App& parent);
Command SetupUfs(CLI::App& parent);
Command SetupCities(CLI::App& parent);
Command SetupSearch(CLI::App& parent);
Command SetupCheck(CLI::App& parent);

}  // namespace mirvale::cli
