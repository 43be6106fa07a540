// The pieces every command's Setup uses to bind itself to CLI11, so that all commands read
// alike: the same help flag, option group, value checks and messages.
#pragma once

#include <CLI/CLI.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirvale::cli {

// The group headings of the help texts.
inline constexpr const char* kOptionsGroup = "Opções";
inline constexpr const char* kCommandsGroup = "Comandos";

// -h/--help for `app`, options made from now on in the options group, and unknown words kept
// for the command line's own messages (with a suggestion) rather than CLI11's.
void PrepareHelpAndExtras(CLI::App& app);

// A new command of `parent`: `summary` in the list of commands and at the top of its help,
// `example` at the bottom.
CLI::App* NewCommand(CLI::App& parent, std::string_view name, std::string_view summary,
                     std::string_view example);

// A required positional that takes every remaining word, so that `mirvale add SP Sao Paulo`
// works without quotes; JoinWords gives them back joined by single spaces.
CLI::Option* AddWords(CLI::App* command, std::string_view name, std::vector<std::string>& words,
                      std::string_view help);
std::string JoinWords(const std::vector<std::string>& words);

// An option whose value must be one of `choices` in any letter case; `target` gets it spelt as
// listed, and keeps its value (the default, shown in the help) when the option is not given.
CLI::Option* AddChoice(CLI::App* command, std::string_view name, std::string_view valueName,
                       std::string& target, std::span<const std::string_view> choices,
                       std::string_view help);

// A flag: present or not. A value (`--yes=no`) is wrong usage, never read as yes or no.
CLI::Option* AddFlag(CLI::App* command, std::string_view name, bool& target, std::string_view help);

}  // namespace mirvale::cli
