// mirvale restore: undoes the last change of the parameter file by swapping it with its backup.
#include "desktop/cli/command.h"
#include "desktop/cli/command_setup.h"
#include "internal/config/logger.h"

namespace mirvale::cli {
namespace {

int runRestore(Runtime& rt) {
  desktop::Program& program = rt.program();
  const std::string& path = program.repo->Path();
  const std::string backup = path + ".bak";
  config::LogEntry("Restaurando " + path + " a partir de " + backup + "...");
  if (base::Error err = program.repo->Restore()) {
    config::LogEntry("Falha ao restaurar " + path + ": " + err.message());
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

}  // namespace

Command SetupRestore(CLI::App& parent) {
  CLI::App* cmd = NewCommand(
      parent, "restore",
      "Desfaz a última alteração: a cópia de segurança volta a ser o arquivo (repetir refaz)",
      "mirvale restore");
  return {cmd, runRestore};
}

}  // namespace mirvale::cli
