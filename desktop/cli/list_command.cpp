// mirvale list [--json]: the rows as the page lists them.
#include <nlohmann/json.hpp>

#include "desktop/cli/command.h"
#include "desktop/cli/outcome_lines.h"

namespace mirvale::cli {

int RunList(const Args& args, Runtime& rt) {
  auto rows = rt.program().service->ListCities();
  if (!rows) {
    rt.Error(ListFailedLine(rows.error()));
    return kExitFailed;
  }
  const bool json = args.flag("--json");
  for (const domain::CentralRecord& row : *rows) {
    if (!json) {
      rt.Result(row.City);
      continue;
    }
    const nlohmann::ordered_json object{{"label", row.City},
                                        {"url", row.URL},
                                        {"coordinates", row.Map},
                                        {"environment", row.EnvType},
                                        {"deploy", row.DeployType}};
    // A file written by another program may hold bytes that are not UTF-8.
    rt.Result(object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  }
  return kExitOk;
}

}  // namespace mirvale::cli
