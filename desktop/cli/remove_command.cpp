// mirvale remove ROTULO: removes a row by its label, as the page's remove button.
#include "desktop/cli/command.h"
#include "desktop/cli/outcome_lines.h"

namespace mirvale::cli {

int RunRemove(const Args& args, Runtime& rt) {
  const std::string& label = args.value("ROTULO");
  if (base::Error err = rt.program().service->RemoveCity(label)) {
    rt.Error(RemoveFailedLine(label, err));
    return kExitFailed;
  }
  rt.Result(RemovedLine(label));
  return kExitOk;
}

}  // namespace mirvale::cli
