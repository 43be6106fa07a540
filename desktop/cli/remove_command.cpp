// mirvale remove ROTULO...: removes the rows whose labels, as `mirvale list` prints them, are
// exactly the ROTULOs given, in one write of the file (a label with characters that list
// quotes is matched in that quoted form too, the label itself first).
//
// The registry service removes by the label's city part and environment, which another row
// (another UF, another deploy type) can share; the command line promises the exact rows, so it
// finds them first and removes each by its own city part and environment.
#include <algorithm>
#include <memory>
#include <optional>

#include "desktop/cli/command.h"
#include "desktop/cli/command_setup.h"
#include "desktop/cli/outcome_lines.h"
#include "internal/base/quote.h"
#include "internal/domain/label.h"
#include "internal/domain/normalize.h"

namespace mirvale::cli {
namespace {

struct RemoveOptions {
  std::vector<std::string> labels;
};

// A label as compared for "did you mean": without case, accents or blanks, so that
// "goiania-go - cloud" meets "GOIANIA - GO - CLOUD".
std::string looseLabel(std::string_view label) {
  std::string out = domain::NormalizeCity(label);
  std::erase_if(out, [](unsigned char c) { return c == ' ' || c == '\t'; });
  return out;
}

// The row whose label is `label`, or, failing that, whose label `list` shows quoted as `label`.
const domain::CentralRecord* exactRow(const std::vector<domain::CentralRecord>& rows,
                                      std::string_view label) {
  for (const domain::CentralRecord& row : rows) {
    if (row.City == label) return &row;
  }
  for (const domain::CentralRecord& row : rows) {
    if (base::NeedsQuoting(row.City) && base::Quote(row.City) == label) return &row;
  }
  return nullptr;
}

// The label of the row `label` differs from only in case, accents or blanks, if one does.
std::optional<std::string> nearLabel(const std::vector<domain::CentralRecord>& rows,
                                     std::string_view label) {
  const std::string loose = looseLabel(label);
  if (loose.empty()) return std::nullopt;
  for (const domain::CentralRecord& row : rows) {
    if (looseLabel(row.City) == loose) return row.City;
  }
  return std::nullopt;
}

int runRemove(const RemoveOptions& opt, Runtime& rt) {
  desktop::Program& program = rt.program();
  auto rows = program.repo->List();
  if (!rows) {
    for (const std::string& label : opt.labels) rt.Error(RemoveFailedLine(label, rows.error()));
    return kExitFailed;
  }

  std::vector<std::string> labels;
  for (const std::string& label : opt.labels) {
    if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
  }
  // `mirvale remove GOIANIA - GO - CLOUD`, unquoted: no word is a label, the words together are.
  const std::string joined = JoinWords(opt.labels);
  if (labels.size() > 1 && exactRow(*rows, joined) != nullptr &&
      std::none_of(labels.begin(), labels.end(),
                   [&](const std::string& l) { return exactRow(*rows, l) != nullptr; })) {
    labels = {joined};
  }

  std::vector<std::string> found;
  std::vector<domain::CentralRecord> doomed;
  bool failed = false;
  for (const std::string& label : labels) {
    if (const domain::CentralRecord* row = exactRow(*rows, label)) {
      found.push_back(row->City);
      doomed.push_back(*row);
      continue;
    }
    failed = true;
    desktop::LogServiceLine("Remocao de " + base::Quote(label) +
                            " recusada: nenhuma linha com esse rotulo.");
    const std::optional<std::string> near = nearLabel(*rows, label);
    rt.Error("Erro ao remover " + base::Quote(label) + ": nenhuma linha tem esse rotulo " +
             (near ? "(você quis dizer " + base::Quote(*near) + "?)"
                   : std::string("(mirvale list mostra os rotulos)")));
  }
  if (doomed.empty()) return kExitFailed;

  // The service's lines, for each row found; a row goes by its own environment field, which a
  // hand-written file may spell unlike its label.
  for (const domain::CentralRecord& row : doomed) {
    desktop::LogServiceLine("Removendo " + base::Shown(domain::parseCanonicalCity(row.City)) +
                            " (" + base::Shown(domain::parseEnvFromDisplay(row.City)) + ")...");
  }
  const base::Error err = program.repo->RemoveMany(doomed);
  for (const domain::CentralRecord& row : doomed) {
    const std::string city = base::Shown(domain::parseCanonicalCity(row.City));
    const std::string env = base::Shown(domain::parseEnvFromDisplay(row.City));
    desktop::LogServiceLine(err ? "Falha ao remover " + city + "/" + env + ": " + err.message()
                                : "Cidade " + city + " (" + env + ") removida.");
  }
  for (const std::string& label : found) {
    if (err) {
      rt.Error(RemoveFailedLine(label, err));
    } else {
      rt.Result(RemovedLine(label));
    }
  }
  return err || failed ? kExitFailed : kExitOk;
}

}  // namespace

Command SetupRemove(CLI::App& parent) {
  auto opt = std::make_shared<RemoveOptions>();
  CLI::App* cmd = NewCommand(
      parent, "remove",
      "Remove as cidades cujos rótulos são exatamente os que a lista mostra, numa só gravação",
      "mirvale remove \"GOIANIA - GO - CLOUD\" \"SANTOS - SP - CLOUD\"");
  AddWords(cmd, "ROTULO", opt->labels,
           "rótulos das cidades, como mirvale list os mostra, cada um entre aspas");
  return {cmd, [opt](Runtime& rt) { return runRemove(*opt, rt); }};
}

}  // namespace mirvale::cli
