// mirvale check [--json] [--fix]: every row's coordinates against its municipal seat
// (internal/geocheck/check.h). Prints each flagged row with its reason; exit 0 when none is
// flagged, 1 otherwise. --fix gives the flagged rows their seat's coordinates in one write (one
// backup, so `restore` undoes it) and prints each change; then the exit status is 1 only when a
// row could not be fixed (a municipality the catalogue lacks) or the write failed.
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "desktop/cli/command.h"
#include "desktop/cli/command_setup.h"
#include "desktop/cli/outcome_lines.h"
#include "internal/config/logger.h"
#include "internal/domain/url.h"
#include "internal/geocheck/check.h"

namespace mirvale::cli {
namespace {

struct CheckOptions {
  bool json = false;
  bool fix = false;
};

struct Flagged {
  domain::CentralRecord row;
  geocheck::Verdict verdict;
  std::string fixedMap;  // the seat's coordinates text, when --fix gives the row one
};

nlohmann::ordered_json jsonOf(const Flagged& f) {
  using nlohmann::ordered_json;
  const geocheck::Verdict& v = f.verdict;
  ordered_json o{{"label", f.row.City},
                 {"coordinates", f.row.Map},
                 {"reason", geocheck::FindingCode(v.finding)},
                 {"message", geocheck::Describe(v)}};
  o["km"] = v.seat && v.point ? ordered_json(std::lround(v.seatKm)) : ordered_json(nullptr);
  o["seat"] = v.seat ? ordered_json(domain::BuildMap(v.seat->lat, v.seat->lon))
                     : ordered_json(nullptr);
  if (!f.fixedMap.empty()) o["fixed"] = f.fixedMap;
  return o;
}

int runCheck(const CheckOptions& opt, Runtime& rt) {
  desktop::Program& program = rt.program();
  auto rows = program.service->ListCities();
  if (!rows) {
    rt.Error(ListFailedLine(rows.error()));
    return kExitFailed;
  }

  std::vector<Flagged> flagged;
  for (const domain::CentralRecord& row : *rows) {
    geocheck::Verdict v = geocheck::CheckRow(row);
    if (v.flagged()) flagged.push_back({row, std::move(v), ""});
  }

  const bool fix = opt.fix;
  std::size_t unfixable = 0;
  if (fix) {
    std::vector<domain::CentralRecord> changed;
    for (Flagged& f : flagged) {
      if (!f.verdict.seat) {
        ++unfixable;
        continue;
      }
      f.fixedMap = domain::BuildMap(f.verdict.seat->lat, f.verdict.seat->lon);
      changed.push_back(f.row);
      changed.back().Map = f.fixedMap;
    }
    const std::string& path = program.repo->Path();
    if (!changed.empty()) {
      // Rows keep their key, so each replaces itself; the whole change is one write.
      if (base::Error err = program.repo->AddMany(changed, xmlrepo::FileRepo::Backup::kTake,
                                                     xmlrepo::kOpCheckFix)) {
        config::LogEntry("Falha ao corrigir coordenadas em " + path + ": " + err.message());
        rt.Error("Erro ao corrigir coordenadas em " + path + ": " + err.message());
        return kExitFailed;
      }
      config::LogEntry("Coordenadas de " + std::to_string(changed.size()) +
                       " linha(s) trocadas pelas da sede municipal em " + path + ".");
    }
  }

  if (opt.json) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const Flagged& f : flagged) array.push_back(jsonOf(f));
    // A file written by another program may hold bytes that are not UTF-8.
    rt.Result(array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  } else {
    for (const Flagged& f : flagged) {
      if (!f.fixedMap.empty()) {
        rt.Result(f.row.City + ": " + f.row.Map + " -> " + f.fixedMap + " (" +
                  geocheck::Describe(f.verdict) + ")");
      } else {
        rt.Result(f.row.City + ": " + geocheck::Describe(f.verdict) +
                  (fix ? " (sem correcao)" : ""));
      }
    }
  }

  std::string summary = std::to_string(rows->size()) + " linha(s) verificada(s), " +
                        std::to_string(flagged.size()) + " com coordenadas suspeitas";
  if (fix) summary += ", " + std::to_string(flagged.size() - unfixable) + " corrigida(s)";
  rt.Error(summary + ".");
  if (fix) return unfixable == 0 ? kExitOk : kExitFailed;
  return flagged.empty() ? kExitOk : kExitFailed;
}

}  // namespace

Command SetupCheck(CLI::App& parent) {
  auto opt = std::make_shared<CheckOptions>();
  CLI::App* cmd = NewCommand(parent, "check",
                             "Confere as coordenadas de cada linha com a sede do município",
                             "mirvale check --fix");
  AddFlag(cmd, "--json", opt->json, "as linhas suspeitas como um arranjo JSON");
  AddFlag(cmd, "--fix", opt->fix,
          "troca as coordenadas suspeitas pelas da sede (uma gravação; restore desfaz)");
  return {cmd, [opt](Runtime& rt) { return runCheck(*opt, rt); }};
}

}  // namespace mirvale::cli
