// mirvale history [--json]: the kept versions of the parameter file, newest first.
#include <memory>
#include <nlohmann/json.hpp>

#include "desktop/cli/command.h"
#include "desktop/cli/command_setup.h"
#include "desktop/history_view.h"

namespace mirvale::cli {
namespace {

// Filled in while the command line is parsed, and read only later by runHistory.
struct HistoryOptions {
  bool json = false;
};

// A negative count stands for one not known, shown as "?".
std::string countText(std::int64_t n) { return n < 0 ? "?" : std::to_string(n); }

// "12  2026-12-17 23:04:11  remove-all   15871 -> 0      +0 -15871": within 80 columns for
// any file of the country's size.
std::string lineOf(const xmlrepo::HistoryVersion& v) {
  const xmlrepo::Change& c = v.change;
  // Room for the widest fields. If something is longer, snprintf cuts it rather than writing past
  // the buffer.
  char buf[160];
  // Left and right padding line the columns up. The id is right-aligned in 4, the operation padded
  // to 11, the count before right-aligned in 6 and the count after left-aligned in 6.
  std::snprintf(buf, sizeof buf, "%4llu  %s  %-11s  %6s -> %-6s  +%s -%s",
                static_cast<unsigned long long>(v.id), desktop::LocalTimeText(v.timeMs).c_str(),
                desktop::OperationText(c.operation).c_str(), countText(c.rowsBefore).c_str(),
                countText(c.rowsAfter).c_str(), countText(c.added).c_str(),
                countText(c.removed).c_str());
  return buf;
}

int runHistory(const HistoryOptions& opt, Runtime& rt) {
  desktop::Program& program = rt.program({.keepVersions = false});
  auto versions = program.repo->History();
  // A failed read names the file's path and exits with kExitFailed, whichever format was asked
  // for.
  if (!versions) {
    rt.Error("Erro ao ler o historico de " + program.repo->Path() + ": " +
             versions.error().message());
    return kExitFailed;
  }
  // JSON is handled before the empty check, so a script always gets an array, "[]" when nothing is
  // kept.
  if (opt.json) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const xmlrepo::HistoryVersion& v : *versions) all.push_back(desktop::VersionJson(v));
    rt.Result(all.dump());
    return kExitOk;
  }
  // An empty history is not a failure: the note goes to the error stream, standard output stays
  // empty, and the exit is kExitOk.
  if (versions->empty()) {
    rt.Error("Nenhuma versao guardada de " + program.repo->Path() +
             " (cada alteracao guarda a "
             "versao que substitui).");
    return kExitOk;
  }
  // One line per version, in the order History returns them.
  for (const xmlrepo::HistoryVersion& v : *versions) rt.Result(lineOf(v));
  return kExitOk;
}

}  // namespace

Command SetupHistory(CLI::App& parent) {
  // Shared because both the flag binding and the runner lambda use it after SetupHistory returns.
  auto opt = std::make_shared<HistoryOptions>();
  CLI::App* cmd = NewCommand(
      parent, "history",
      "Lista as versões guardadas do arquivo, a mais recente primeiro: número, hora, operação, "
      "linhas antes -> depois, +adicionadas -removidas (mirvale restore N volta a uma delas)",
      "mirvale history --json");
  AddFlag(cmd, "--json", opt->json,
          "um arranjo JSON com um objeto por versão: version, time, timeMs, operation, "
          "rowsBefore, rowsAfter, added, removed");
  return {cmd, [opt](Runtime& rt) { return runHistory(*opt, rt); }};
}

}  // namespace mirvale::cli
