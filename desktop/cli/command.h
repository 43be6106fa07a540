// The commands of the command line: how each one is described (one entry of the table in
// commands.cpp) and what it runs with.
//
// A command declares its arguments as data; command_line.cpp turns the table into the argument
// parser, so the commands themselves never see the parser. Each command's Run gets the parsed
// arguments and a Runtime, and returns the process's exit status:
//   0 success, 1 the operation failed (for an import: any line failed), 2 wrong usage.
// Results go to standard output, one item a line; errors and progress to standard error.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/startup.h"

namespace mirvale::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

struct Positional {
  std::string_view name;  // as usage shows it: "UF", "CIDADE"
  std::string_view help;
  // The last positional may take every remaining word, joined by single spaces, so that
  // `mirvale add SP Sao Paulo` works without quotes.
  bool takesRest = false;
};

struct Option {
  std::string_view name;       // "--deploy"
  std::string_view valueName;  // "TIPO"; empty for a flag
  std::string_view help;
  std::string_view defaultValue;
  // When not empty, the value must be one of these, in any letter case; it is then given to
  // the command spelt as listed.
  std::vector<std::string_view> choices;
};

// The arguments of one run: every positional and every option with a value (defaults filled
// in), and the flags that were given.
struct Args {
  std::map<std::string, std::string, std::less<>> values;
  std::set<std::string, std::less<>> flags;

  const std::string& value(std::string_view name) const;
  bool flag(std::string_view name) const { return flags.contains(name); }
};

// What a command runs with: its output streams and, on demand, the program as the window has it.
class Runtime {
 public:
  Runtime(std::string_view commandName, std::FILE* out, std::FILE* err);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  std::FILE* out() const { return out_; }
  std::FILE* err() const { return err_; }
  // Writes `line` and a line feed to standard output / standard error.
  void Result(std::string_view line) const;
  void Error(std::string_view line) const;

  // Starts the program on the first call (log file, start-up line, configuration, repository,
  // geocoder, service; a configuration error ends the process with exit status 1); the log file
  // is closed when the Runtime ends.
  desktop::Program& program();

 private:
  std::string runner_;
  std::FILE* out_;
  std::FILE* err_;
  std::optional<desktop::Program> program_;
};

struct CommandEntry {
  std::string_view name;
  std::string_view summary;  // one line for `mirvale --help`
  std::string_view example;  // shown by `mirvale <name> --help`
  std::vector<Positional> positionals;
  std::vector<Option> options;
  int (*run)(const Args& args, Runtime& rt);
};

// Every command, in the order `mirvale --help` lists them.
std::span<const CommandEntry> Commands();

// The commands' run functions, one file each.
int RunAdd(const Args& args, Runtime& rt);
int RunImport(const Args& args, Runtime& rt);
int RunList(const Args& args, Runtime& rt);
int RunRemove(const Args& args, Runtime& rt);
int RunRemoveAll(const Args& args, Runtime& rt);
int RunRestore(const Args& args, Runtime& rt);
int RunUfs(const Args& args, Runtime& rt);
int RunCities(const Args& args, Runtime& rt);
int RunSearch(const Args& args, Runtime& rt);
int RunCheck(const Args& args, Runtime& rt);

}  // namespace mirvale::cli
