// mirvale restore: undoes the last change of the parameter file by swapping it with its backup.
#include "desktop/cli/command.h"
#include "internal/config/logger.h"

namespace mirvale::cli {

int RunRestore(const Args&, Runtime& rt) {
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

}  // namespace mirvale::cli
