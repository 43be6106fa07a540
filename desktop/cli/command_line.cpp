// The command line over CLI11: each command binds its own subcommand (commands.cpp lists
// them); this file adds the program's own options, help and version, and tells wrong usage in
// Portuguese from the kind of CLI11's error and the parser's state, never from its message.
#include "desktop/cli/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "desktop/cli/command_setup.h"
#include "desktop/cli/help_text.h"
#include "desktop/cli/suggest.h"
#include "internal/base/quote.h"
#include "mirvale_version.h"

namespace mirvale::cli {
namespace {

std::shared_ptr<CLI::Formatter> portugueseFormatter() {
  auto f = std::make_shared<CLI::Formatter>();
  f->label("Usage", "Uso");
  f->label("OPTIONS", "OPÇÕES");
  f->label("Positionals", "Argumentos");
  f->label("SUBCOMMAND", "COMANDO");
  f->label("SUBCOMMANDS", "COMANDOS");
  // Every argument a usage line names is required; saying so again beside it is noise.
  f->label("REQUIRED", "");
  f->column_width(26);
  return f;
}

CLI::Validator portNumber() {
  return CLI::Validator(
      [](std::string& value) -> std::string {
        if (value.empty() || value.size() > 5 ||
            value.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(value) > 65535) {
          return "porta invalida " + base::Quote(value) + " (use um numero de 0 a 65535)";
        }
        return {};
      },
      "", "");
}

// " (quis dizer X?)" for the closest of `known` to `typed`, or nothing when none is close.
std::string suggestion(const std::string& typed, const std::vector<std::string>& known) {
  std::vector<std::string> near = ClosestNames(typed, known, 1);
  if (near.empty()) return {};
  return " (quis dizer " + near.front() + "?)";
}

std::vector<std::string> commandNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::App* sub : app.get_subcommands({})) names.push_back(sub->get_name());
  return names;
}

std::vector<std::string> optionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* opt : app.get_options()) {
    for (const std::string& n : opt->get_lnames()) names.push_back("--" + n);
  }
  return names;
}

// The option as the operator typed it: "--yes=no" names "--yes".
std::string optionWord(const std::string& word) { return word.substr(0, word.find('=')); }

class Parser {
 public:
  Parser(std::FILE* out, std::FILE* err) : out_(out), err_(err) {}

  ParsedCommandLine Parse(int argc, const char* const* argv);

 private:
  void bind();
  // The subcommand the words chose, or null.
  const Command* chosen() const;
  ParsedCommandLine usage(const CLI::App* where, const std::string& message);
  ParsedCommandLine printed(const std::string& text);
  // Wrong usage that CLI11 stopped at, as a message.
  std::string explain(const CLI::ParseError& e, const CLI::App& where,
                      const std::vector<std::string>& words, std::size_t left) const;
  std::string extras(const CLI::App& where, std::vector<std::string> words) const;

  std::FILE* out_;
  std::FILE* err_;
  CLI::App app_{"Mirvale: mantém o arquivo de parâmetros das cidades atendidas.", "mirvale"};
  std::vector<Command> commands_;
  CLI::App* help_ = nullptr;
  std::string helpTopic_;
  std::string port_;
  ParsedCommandLine result_;
};

void Parser::bind() {
  app_.formatter(portugueseFormatter());
  PrepareHelpAndExtras(app_);
  app_.set_version_flag("-V,--version", std::string("mirvale ") + kVersion,
                        "mostra a versão e sai");
  app_.add_flag("--serve", result_.serve,
                "abre a página no navegador (endereço local) em vez da janela");
  app_.add_option("--port", port_, "porta de --serve (0, o padrão: uma porta livre)")
      ->type_name("N")
      ->transform(portNumber());
  app_.require_subcommand(0, 1);
  app_.footer(
      "Sem comando, abre a janela. Ajuda de um comando: mirvale help COMANDO (ou mirvale "
      "COMANDO --help).\nSaída: 0 sucesso, 1 a operação falhou, 2 uso incorreto, 130 importação "
      "interrompida por Ctrl-C.");
  for (CommandSetup setup : Commands()) commands_.push_back(setup(app_));
  help_ = NewCommand(app_, "help", "Mostra a ajuda do programa ou de um comando",
                     "mirvale help import");
  help_->add_option("COMANDO", helpTopic_, "o comando cuja ajuda mostrar")->type_name("");
}

const Command* Parser::chosen() const {
  for (const Command& c : commands_) {
    if (c.app->parsed()) return &c;
  }
  return nullptr;
}

ParsedCommandLine Parser::usage(const CLI::App* where, const std::string& message) {
  const std::string name =
      where == nullptr || where == &app_ ? std::string("mirvale") : "mirvale " + where->get_name();
  const std::string text = name + ": " + message + "\nVeja: " + name + " --help\n";
  std::fputs(text.c_str(), err_);
  result_.exitNow = kExitUsage;
  result_.run = nullptr;
  return result_;
}

ParsedCommandLine Parser::printed(const std::string& text) {
  std::string wrapped = WrapText(text, TerminalColumns(out_));
  if (!wrapped.ends_with('\n')) wrapped += '\n';
  std::fputs(wrapped.c_str(), out_);
  result_.exitNow = kExitOk;
  return result_;
}

std::string Parser::explain(const CLI::ParseError& e, const CLI::App& where,
                            const std::vector<std::string>& words, std::size_t left) const {
  if (dynamic_cast<const CLI::ValidationError*>(&e) != nullptr) return e.what();
  if (dynamic_cast<const CLI::RequiredError*>(&e) != nullptr) {
    // `import -x`: the unknown option is the mistake, not the file it seems to lack.
    if (std::string m = extras(where, where.remaining()); !m.empty()) return m;
    for (const CLI::Option* opt : where.get_options()) {
      if (opt->get_required() && opt->count() == 0) return "falta o argumento " + opt->get_name();
    }
  }
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr && left < words.size()) {
    // CLI11 consumes the words from the end of the reversed list; the word it stopped at is the
    // last one it took: an option missing its value, or a flag given one.
    const std::string name = optionWord(words[words.size() - left - 1]);
    const CLI::Option* opt = where.get_option_no_throw(name);
    if (opt != nullptr && opt->get_expected_max() == 0) return name + " nao aceita valor";
    return "falta o valor de " + name;
  }
  return std::string("uso invalido (") + e.what() + ")";
}

std::string Parser::extras(const CLI::App& where, std::vector<std::string> words) const {
  // CLI11 keeps the "--" that ends the options among the extras; it is not one.
  std::erase(words, "--");
  if (words.empty()) return {};
  const std::string& first = words.front();
  if (first.starts_with("-")) {
    const std::string name = optionWord(first);
    return "opcao desconhecida: " + base::Quote(first) + suggestion(name, optionNames(where));
  }
  if (&where == &app_) {
    return "comando desconhecido: " + base::Quote(first) + suggestion(first, commandNames(app_));
  }
  std::string all;
  for (const std::string& w : words) all += (all.empty() ? "" : " ") + base::Quote(w);
  return "argumento inesperado: " + all;
}

ParsedCommandLine Parser::Parse(int argc, const char* const* argv) {
  bind();
  // Reversed, as CLI11 takes them; what it leaves tells where it stopped.
  std::vector<std::string> words(argv + (argc > 0 ? 1 : 0), argv + argc);
  std::reverse(words.begin(), words.end());
  std::vector<std::string> left = words;
  std::reverse(words.begin(), words.end());
  try {
    app_.parse(left);
  } catch (const CLI::CallForHelp&) {
    return printed(app_.help());
  } catch (const CLI::CallForVersion& e) {
    std::fprintf(out_, "%s\n", e.what());
    result_.exitNow = kExitOk;
    return result_;
  } catch (const CLI::ParseError& e) {
    const Command* c = chosen();
    const CLI::App& where = c != nullptr ? *c->app : help_->parsed() ? *help_ : app_;
    return usage(&where, explain(e, where, words, left.size()));
  }

  if (std::string m = extras(app_, app_.remaining()); !m.empty()) return usage(&app_, m);
  if (help_->parsed()) {
    if (std::string m = extras(*help_, help_->remaining()); !m.empty()) return usage(help_, m);
    // The program's own help: app_.help() would give the chosen subcommand's, help's.
    if (helpTopic_.empty()) {
      return printed(app_.get_formatter()->make_help(&app_, "mirvale", CLI::AppFormatMode::Normal));
    }
    const CLI::App* topic = nullptr;
    for (const CLI::App* sub : app_.get_subcommands({})) {
      if (sub->check_name(helpTopic_)) topic = sub;
    }
    if (topic == nullptr) {
      return usage(help_, "comando desconhecido: " + base::Quote(helpTopic_) +
                              suggestion(helpTopic_, commandNames(app_)));
    }
    return printed(topic->help("mirvale"));
  }
  const Command* c = chosen();
  if (c == nullptr) {
    if (!port_.empty()) result_.port = std::stoi(port_);
    return result_;
  }
  if (result_.serve || !port_.empty()) {
    return usage(c->app, "--serve e --port valem apenas sem comando");
  }
  if (std::string m = extras(*c->app, c->app->remaining()); !m.empty()) return usage(c->app, m);
  result_.commandName = c->app->get_name();
  result_.run = c->run;
  return result_;
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::FILE* out,
                                   std::FILE* err) {
  Parser parser(out, err);
  return parser.Parse(argc, argv);
}

int RunCommand(const ParsedCommandLine& parsed, std::FILE* out, std::FILE* err) {
  Runtime rt(parsed.commandName, out, err);
  int status = kExitFailed;
  try {
    status = parsed.run(rt);
  } catch (const std::bad_alloc&) {
    rt.Error("Erro: memoria insuficiente");
  } catch (const std::exception& e) {
    rt.Error(std::string("Erro inesperado: ") + e.what());
  }
  return rt.Finish(status);
}

}  // namespace mirvale::cli
