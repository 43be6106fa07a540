/*
 * Builds the CLI11 commands in one shared manner. NewCommand makes a subcommand and prepares it.
 * AddWords, AddChoice and AddFlag then bind its options to the caller's variables, which CLI11
 * fills while parsing, so those variables must outlive the parse.
 */
#include "desktop/cli/command_setup.h"

#include "internal/base/quote.h"
#include "internal/domain/record_types.h"

namespace mirvale::cli {

void PrepareHelpAndExtras(CLI::App& app) {
  // option_defaults applies to options made after this call, so it must run before a command adds
  // its options.
  app.option_defaults()->group(kOptionsGroup);
  app.set_help_flag("-h,--help", "mostra esta ajuda e sai");
  // Unknown words stay in CLI11's remaining list instead of ending the parse with CLI11's own
  // error.
  app.allow_extras();
}

CLI::App* NewCommand(CLI::App& parent, std::string_view name, std::string_view summary,
                     std::string_view example) {
  CLI::App* command = parent.add_subcommand(std::string(name), std::string(summary));
  command->group(kCommandsGroup);
  PrepareHelpAndExtras(*command);
  command->footer("Exemplo: " + std::string(example));
  return command;
}

CLI::Option* AddWords(CLI::App* command, std::string_view name, std::vector<std::string>& words,
                      std::string_view help) {
  // The empty type_name hides the value placeholder in the help. With required(), a line without
  // any word is a parse error.
  return command->add_option(std::string(name), words, std::string(help))
      ->type_name("")
      ->required();
}

// For example, {"Sao","Paulo"} gives "Sao Paulo", and an empty vector gives "".
std::string JoinWords(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

CLI::Option* AddChoice(CLI::App* command, std::string_view name, std::string_view valueName,
                       std::string& target, std::span<const std::string_view> choices,
                       std::string_view help) {
  // The validator captures this vector by value, so it owns its own copy of the choices.
  std::vector<std::string_view> listed(choices.begin(), choices.end());
  CLI::Validator oneOf(
      [listed](std::string& value) -> std::string {
        auto choice = domain::MatchType(value, listed);
        if (!choice)
          return "valor invalido " + base::Quote(value) + " (use " + domain::ListChoices(listed) +
                 ")";
        // The listed spelling replaces what was typed, e.g. "demo" becomes "Demo". The empty
        // return tells CLI11 the value is accepted.
        value = std::string(*choice);
        return {};
      },
      "", "");
  return command
      ->add_option(std::string(name), target, std::string(help) + " (padrão: " + target + ")")
      ->type_name(std::string(valueName))
      ->transform(oneOf);
}

CLI::Option* AddFlag(CLI::App* command, std::string_view name, bool& target,
                     std::string_view help) {
  // CLI11 reads `--yes=no` as "not given"; only the bare flag is taken, any value is refused
  // (the parser reports the refusal as wrong usage).
  return command->add_flag(std::string(name), target, std::string(help))->disable_flag_override();
}

}  // namespace mirvale::cli
