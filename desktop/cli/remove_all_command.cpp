// mirvale remove-all --yes: empties the parameter file, as the page's remove-all button.
#include "desktop/cli/command.h"
#include "desktop/cli/outcome_lines.h"

namespace mirvale::cli {

int RunRemoveAll(const Args& args, Runtime& rt) {
  // Refused before anything starts: without --yes the file and the log are not touched.
  if (!args.flag("--yes")) {
    rt.Error(
        "mirvale remove-all: remove todas as cidades do arquivo de parametros; confirme com "
        "--yes (mirvale restore desfaz)");
    return kExitUsage;
  }
  if (base::Error err = rt.program().service->RemoveAll()) {
    rt.Error(RemoveAllFailedLine(err));
    return kExitFailed;
  }
  rt.Result("Todas as cidades foram removidas.");
  return kExitOk;
}

}  // namespace mirvale::cli
