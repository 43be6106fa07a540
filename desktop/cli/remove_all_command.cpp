// mirvale remove-all --yes: empties the parameter file, as the page's remove-all button.
#include <memory>

#include "desktop/cli/command.h"
#include "desktop/cli/command_setup.h"
#include "desktop/cli/outcome_lines.h"

namespace mirvale::cli {
namespace {

struct RemoveAllOptions {
  bool yes = false;
};

int runRemoveAll(const RemoveAllOptions& opt, Runtime& rt) {
  // Refused before anything starts: without --yes the file and the log are not touched.
  if (!opt.yes) {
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

}  // namespace

Command SetupRemoveAll(CLI::App& parent) {
  auto opt = std::make_shared<RemoveAllOptions>();
  CLI::App* cmd = NewCommand(parent, "remove-all", "Remove todas as cidades (exige --yes)",
                             "mirvale remove-all --yes");
  AddFlag(cmd, "--yes", opt->yes, "confirma a remoção de todas as cidades");
  return {cmd, [opt](Runtime& rt) { return runRemoveAll(*opt, rt); }};
}

}  // namespace mirvale::cli
