// mirvale remove ROTULO: removes the row whose label, as `mirvale list` prints it, is exactly
// ROTULO (a label with characters that list quotes is matched in that quoted form too, the
// label itself first).
//
// The registry service removes by the label's city part and environment, which another row
// (another UF, another deploy type) can share; the command line promises the exact row, so it
// finds that row first and removes it by its own city part and environment.
#include <memory>

#include "desktop/cli/command.h"
#include "desktop/cli/command_setup.h"
#include "desktop/cli/outcome_lines.h"
#include "internal/base/quote.h"
#include "internal/domain/label.h"

namespace mirvale::cli {
namespace {

struct RemoveOptions {
  std::vector<std::string> label;
};

int runRemove(const RemoveOptions& opt, Runtime& rt) {
  const std::string label = JoinWords(opt.label);
  desktop::Program& program = rt.program();
  auto rows = program.repo->List();
  if (!rows) {
    rt.Error(RemoveFailedLine(label, rows.error()));
    return kExitFailed;
  }
  const domain::CentralRecord* match = nullptr;
  for (const domain::CentralRecord& row : *rows) {
    if (row.City == label) match = &row;
  }
  for (const domain::CentralRecord& row : *rows) {
    if (match == nullptr && base::NeedsQuoting(row.City) && base::Quote(row.City) == label) {
      match = &row;
    }
  }
  if (match == nullptr) {
    desktop::LogServiceLine("Remocao de " + base::Quote(label) + " recusada: nenhuma linha com esse rotulo.");
    rt.Error("Erro ao remover " + base::Quote(label) +
             ": nenhuma linha tem esse rotulo (mirvale list mostra os rotulos)");
    return kExitFailed;
  }
  // The service's lines, for the row found; the row goes by its own environment field, which a
  // hand-written file may spell unlike its label.
  const std::string city = domain::parseCanonicalCity(match->City);
  const std::string env = domain::parseEnvFromDisplay(match->City);
  desktop::LogServiceLine("Removendo " + base::Shown(city) + " (" + base::Shown(env) + ")...");
  if (base::Error err = program.repo->Remove(city, match->EnvType)) {
    desktop::LogServiceLine("Falha ao remover " + base::Shown(city) + "/" + base::Shown(env) +
                            ": " + err.message());
    rt.Error(RemoveFailedLine(label, err));
    return kExitFailed;
  }
  desktop::LogServiceLine("Cidade " + base::Shown(city) + " (" + base::Shown(env) + ") removida.");
  rt.Result(RemovedLine(match->City));
  return kExitOk;
}

}  // namespace

Command SetupRemove(CLI::App& parent) {
  auto opt = std::make_shared<RemoveOptions>();
  CLI::App* cmd = NewCommand(parent, "remove",
                             "Remove a cidade cujo rótulo é exatamente o que a lista mostra",
                             "mirvale remove \"GOIANIA - GO - CLOUD\"");
  AddWords(cmd, "ROTULO", opt->label, "rótulo da cidade, como mirvale list o mostra");
  return {cmd, [opt](Runtime& rt) { return runRemove(*opt, rt); }};
}

}  // namespace mirvale::cli
