// mirvale restore [N]: undoes the last change of the parameter file by swapping it with its
// backup, or puts back version N of the history (itself a change, which restore undoes).
#include <charconv>
#include <memory>

#include "desktop/cli/command.h"
#include "desktop/cli/command_setup.h"
#include "internal/config/logger.h"

namespace mirvale::cli {
namespace {

struct RestoreOptions {
  std::string version;  // empty: the backup
};

// Calls the repository's Restore, which the messages describe as swapping the file with path +
// ".bak", so a second run redoes the change. Each step is logged with config::LogEntry before and
// after.
int restoreBackup(Runtime& rt) {
  desktop::Program& program = rt.program();
  const std::string& path = program.repo->Path();
  const std::string backup = path + ".bak";
  config::LogEntry("Restaurando " + path + " a partir de " + backup + "...");
  if (base::Error err = program.repo->Restore()) {
    config::LogEntry("Falha ao restaurar " + path + ": " + err.message());
    // A missing backup gets its own message naming the expected backup path. Any other failure
    // shows the repository's message.
    if (err.Is(xmlrepo::ErrNoBackup)) {
      rt.Error("Erro ao restaurar: nao ha copia de seguranca (" + backup + ")");
    } else {
      rt.Error("Erro ao restaurar " + path + ": " + err.message());
    }
    return kExitFailed;
  }
  config::LogEntry("Arquivo " + path + " restaurado; a versao desfeita ficou em " + backup + ".");
  rt.Result("Versao anterior de " + path + " restaurada (repita o comando para refazer).");
  return kExitOk;
}

// The repository checks the id. ErrNoSuchVersion gets a pointer to mirvale history, and any other
// failure shows the repository's message.
int restoreVersion(Runtime& rt, std::uint64_t id) {
  desktop::Program& program = rt.program();
  const std::string& path = program.repo->Path();
  const std::string n = std::to_string(id);
  config::LogEntry("Restaurando a versao " + n + " de " + path + "...");
  if (base::Error err = program.repo->RestoreVersion(id)) {
    config::LogEntry("Falha ao restaurar a versao " + n + " de " + path + ": " + err.message());
    if (err.Is(xmlrepo::ErrNoSuchVersion)) {
      rt.Error("Erro ao restaurar: o historico de " + path + " nao tem a versao " + n +
               " (mirvale history lista as versoes)");
    } else {
      rt.Error("Erro ao restaurar a versao " + n + " de " + path + ": " + err.message());
    }
    return kExitFailed;
  }
  config::LogEntry("Versao " + n + " de " + path + " restaurada.");
  rt.Result("Versao " + n + " de " + path +
            " restaurada (mirvale restore desfaz; a versao substituida ficou no historico).");
  return kExitOk;
}

int runRestore(const RestoreOptions& opt, Runtime& rt) {
  // Without N, the command swaps in the backup instead of a history version.
  if (opt.version.empty()) return restoreBackup(rt);
  std::uint64_t id = 0;
  const char* end = opt.version.data() + opt.version.size();
  // Only plain digits pass, since at must reach end; a sign, a blank, trailing text or an
  // overflowing number fails. Zero is refused as well, so "12" restores version 12 while "12a" and
  // "0" give the usage error.
  auto [at, ec] = std::from_chars(opt.version.data(), end, id);
  if (ec != std::errc() || at != end || id == 0) {
    return rt.Usage("N deve ser o numero de uma versao, como mirvale history a mostra");
  }
  return restoreVersion(rt, id);
}

}  // namespace

Command SetupRestore(CLI::App& parent) {
  auto opt = std::make_shared<RestoreOptions>();
  CLI::App* cmd = NewCommand(
      parent, "restore",
      "Desfaz a última alteração: a cópia de segurança volta a ser o arquivo (repetir refaz); "
      "com N, volta à versão N do histórico (mirvale history)",
      "mirvale restore 12");
  // An empty type name keeps the option's type out of the help text.
  cmd->add_option("N", opt->version, "número da versão em mirvale history")->type_name("");
  return {cmd, [opt](Runtime& rt) { return runRestore(*opt, rt); }};
}

}  // namespace mirvale::cli
