// mirvale add UF CIDADE [--deploy TIPO] [--env AMBIENTE]: one add, as the page's add button.
#include "desktop/app.h"
#include "desktop/cli/command.h"
#include "desktop/cli/interrupt.h"
#include "desktop/cli/outcome_lines.h"

namespace mirvale::cli {

int RunAdd(const Args& args, Runtime& rt) {
  const std::string& uf = args.value("UF");
  const std::string& city = args.value("CIDADE");
  desktop::Program& program = rt.program();

  // Ctrl-C gives up the geocoding; nothing is written then.
  InterruptScope interrupt;
  base::Context deadline =
      base::Context::WithTimeout(interrupt.context(), desktop::App::kAddTimeout);
  base::ScopedCancel release(deadline);
  app::AddReport report;
  if (base::Error err = program.service->AddCity(deadline, uf, city, args.value("--deploy"),
                                                 args.value("--env"), &report)) {
    rt.Error(AddFailedLine(uf, city, err));
    return kExitFailed;
  }
  rt.Result(AddedLine(uf, city));
  // Not a result: the row was written as geocoded; the warning is for the operator's eyes.
  if (!report.coordinatesWarning.empty()) rt.Error(report.coordinatesWarning);
  return kExitOk;
}

}  // namespace mirvale::cli
