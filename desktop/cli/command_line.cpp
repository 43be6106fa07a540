// The command line over CLI11: the table of commands becomes its subcommands; help texts and
// messages are Portuguese.
#include "desktop/cli/command_line.h"

#include <CLI/CLI.hpp>
#include <list>
#include <string>
#include <vector>

#include "desktop/cli/choices.h"
#include "mirvale_version.h"

namespace mirvale::cli {
namespace {

const char* const kOptionsGroup = "Opcoes";
const char* const kCommandsGroup = "Comandos";

std::shared_ptr<CLI::Formatter> portugueseFormatter() {
  auto f = std::make_shared<CLI::Formatter>();
  f->label("Usage", "Uso");
  f->label("OPTIONS", "OPCOES");
  f->label("Positionals", "Argumentos");
  f->label("SUBCOMMAND", "COMANDO");
  f->label("SUBCOMMANDS", "COMANDOS");
  f->label("REQUIRED", "OBRIGATORIO");
  f->column_width(26);
  return f;
}

// Options made from now on in `app` land in the Portuguese group; help is -h/--help.
void prepare(CLI::App& app) {
  app.option_defaults()->group(kOptionsGroup);
  app.set_help_flag("-h,--help", "mostra esta ajuda e sai");
  app.allow_extras();
}

// Checks a value against the choices and spells it as listed.
CLI::Validator choiceOf(std::vector<std::string_view> choices) {
  return CLI::Validator(
      [choices](std::string& value) -> std::string {
        auto choice = CanonicalChoice(value, choices);
        if (!choice) return "valor invalido '" + value + "' (use " + ListChoices(choices) + ")";
        value = std::string(*choice);
        return {};
      },
      "", "");
}

CLI::Validator portNumber() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (value.empty() || value.size() > 5 ||
            value.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(value) > 65535) {
          return "porta invalida '" + value + "' (use um numero de 0 a 65535)";
        }
        return {};
      },
      "", "");
}

std::string join(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    if (!out.empty()) out += ' ';
    out += w;
  }
  return out;
}

// The words that the parser did not take, as a message; empty when there are none.
std::string extrasMessage(std::vector<std::string> extras, bool atTop) {
  // CLI11 keeps the "--" that ends the options among the extras; it is not one.
  std::erase(extras, "--");
  if (extras.empty()) return {};
  const std::string& first = extras.front();
  if (first.starts_with("-")) return "opcao desconhecida: " + first;
  if (atTop) return "comando desconhecido: " + first;
  return "argumento inesperado: " + join(extras);
}

// CLI11's own error, told in Portuguese.
std::string translate(const CLI::ParseError& e) {
  std::string what = e.what();
  if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr) return what;
  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
    return "falta o argumento " + what.substr(0, what.find(" is required"));
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
    return "falta o valor de " + what.substr(0, what.find(':'));
  }
  return "uso invalido (" + what + ")";
}

// One positional's words: a single word, or every remaining word.
struct Words {
  std::string one;
  std::vector<std::string> rest;
};

// Where one subcommand's parsed words land until they are copied into Args.
struct Slots {
  const CommandEntry* entry = nullptr;
  CLI::App* app = nullptr;
  std::list<Words> positionals;   // one per entry positional, stable addresses
  std::list<std::string> values;  // one per option with a value
};

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::FILE* out,
                                   std::FILE* err) {
  ParsedCommandLine result;
  CLI::App app("Mirvale: mantem o arquivo de parametros das cidades atendidas.", "mirvale");
  app.formatter(portugueseFormatter());
  prepare(app);
  app.set_version_flag("--version", std::string("mirvale ") + kVersion, "mostra a versao e sai");
  std::string port;
  app.add_flag("--serve", result.serve,
               "abre a pagina no navegador (endereco local) em vez da janela");
  app.add_option("--port", port, "porta de --serve (0, o padrao: uma porta livre)")
      ->type_name("N")
      ->transform(portNumber());
  app.require_subcommand(0, 1);
  app.footer(
      "Sem comando, abre a janela. Ajuda de um comando: mirvale COMANDO --help\n"
      "Saida: 0 sucesso, 1 a operacao falhou, 2 uso incorreto.");

  std::list<Slots> subs;
  for (const CommandEntry& entry : Commands()) {
    Slots& s = subs.emplace_back();
    s.entry = &entry;
    s.app = app.add_subcommand(std::string(entry.name), std::string(entry.summary));
    s.app->group(kCommandsGroup);
    prepare(*s.app);
    s.app->footer("Exemplo: " + std::string(entry.example));
    for (const Positional& p : entry.positionals) {
      Words& words = s.positionals.emplace_back();
      CLI::Option* opt =
          p.takesRest ? s.app->add_option(std::string(p.name), words.rest, std::string(p.help))
                      : s.app->add_option(std::string(p.name), words.one, std::string(p.help));
      opt->type_name("");
      opt->required();
    }
    for (const Option& o : entry.options) {
      if (o.valueName.empty()) {
        const std::string help(o.help);
        s.app->add_flag(std::string(o.name), help);
        continue;
      }
      CLI::Option* opt =
          s.app->add_option(std::string(o.name), s.values.emplace_back(), std::string(o.help));
      opt->type_name(std::string(o.valueName));
      if (!o.defaultValue.empty()) {
        opt->description(std::string(o.help) + " (padrao: " + std::string(o.defaultValue) + ")");
      }
      if (!o.choices.empty()) opt->transform(choiceOf(o.choices));
    }
  }

  const std::string usageHint = "Veja: mirvale --help";
  auto usageError = [&](const std::string& where, const std::string& message,
                        const std::string& hint) {
    std::fprintf(err, "%s: %s\n%s\n", where.c_str(), message.c_str(), hint.c_str());
    result.exitNow = kExitUsage;
    return result;
  };

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::fputs(app.help().c_str(), out);
    result.exitNow = kExitOk;
    return result;
  } catch (const CLI::CallForVersion& e) {
    std::fprintf(out, "%s\n", e.what());
    result.exitNow = kExitOk;
    return result;
  } catch (const CLI::ParseError& e) {
    for (const Slots& s : subs) {
      if (s.app->parsed()) {
        return usageError("mirvale " + std::string(s.entry->name), translate(e),
                          "Veja: mirvale " + std::string(s.entry->name) + " --help");
      }
    }
    return usageError("mirvale", translate(e), usageHint);
  }

  if (std::string m = extrasMessage(app.remaining(), true); !m.empty()) {
    return usageError("mirvale", m, usageHint);
  }
  for (Slots& s : subs) {
    if (!s.app->parsed()) continue;
    const std::string where = "mirvale " + std::string(s.entry->name);
    const std::string hint = "Veja: " + where + " --help";
    if (result.serve || !port.empty()) {
      return usageError(where, "--serve e --port valem apenas sem comando", hint);
    }
    if (std::string m = extrasMessage(s.app->remaining(), false); !m.empty()) {
      return usageError(where, m, hint);
    }
    auto slot = s.positionals.begin();
    for (const Positional& p : s.entry->positionals) {
      result.args.values[std::string(p.name)] = p.takesRest ? join(slot->rest) : slot->one;
      ++slot;
    }
    auto value = s.values.begin();
    for (const Option& o : s.entry->options) {
      if (o.valueName.empty()) {
        if (s.app->count(std::string(o.name)) > 0) result.args.flags.insert(std::string(o.name));
        continue;
      }
      result.args.values[std::string(o.name)] =
          s.app->count(std::string(o.name)) > 0 ? *value : std::string(o.defaultValue);
      ++value;
    }
    result.command = s.entry;
    return result;
  }
  if (!port.empty()) result.port = std::stoi(port);
  return result;
}

}  // namespace mirvale::cli
