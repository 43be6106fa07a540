// mirvale list [--json | --jsonl]: the rows as the page lists them.
#include <memory>
#include <nlohmann/json.hpp>

#include "desktop/cli/command.h"
#include "desktop/cli/command_setup.h"
#include "desktop/cli/outcome_lines.h"
#include "internal/base/quote.h"

namespace mirvale::cli {
namespace {

struct ListOptions {
  bool json = false;
  bool jsonl = false;
};

nlohmann::ordered_json objectOf(const domain::CentralRecord& row) {
  return {{"label", row.City},
          {"url", row.URL},
          {"coordinates", row.Map},
          {"environment", row.EnvType},
          {"deploy", row.DeployType}};
}

// A file written by another program may hold bytes that are not UTF-8, and characters that
// must not reach a terminal raw (a line feed, a C1 control, a right-to-left override).
std::string dump(const nlohmann::ordered_json& value) {
  return base::JsonPrintable(
      value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

int runList(const ListOptions& opt, Runtime& rt) {
  if (opt.json && opt.jsonl) return rt.Usage("use --json ou --jsonl, nao os dois");
  // Listed once: nothing to keep for a later operation.
  auto rows = rt.program({.keepVersions = false}).service->ListCities();
  if (!rows) {
    rt.Error(ListFailedLine(rows.error()));
    return kExitFailed;
  }
  if (opt.json) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const domain::CentralRecord& row : *rows) all.push_back(objectOf(row));
    rt.Result(dump(all));
    return kExitOk;
  }
  for (const domain::CentralRecord& row : *rows) {
    if (rt.OutputClosed()) break;
    rt.Result(opt.jsonl ? dump(objectOf(row)) : base::Shown(row.City));
  }
  return kExitOk;
}

}  // namespace

Command SetupList(CLI::App& parent) {
  auto opt = std::make_shared<ListOptions>();
  CLI::App* cmd = NewCommand(parent, "list", "Lista as cidades do arquivo de parâmetros",
                             "mirvale list --json");
  AddFlag(cmd, "--json", opt->json,
          "um arranjo JSON com um objeto por cidade: rótulo, URL, coordenadas, ambiente e tipo");
  AddFlag(cmd, "--jsonl", opt->jsonl, "um objeto JSON por linha, com os mesmos campos");
  return {cmd, [opt](Runtime& rt) { return runList(*opt, rt); }};
}

}  // namespace mirvale::cli
