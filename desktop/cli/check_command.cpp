// mirvale check [--json] [--fix]: every row's coordinates against its municipal seat
// (internal/geocheck/check.h). Prints each flagged row with its reason; exit 0 when none is
// flagged, 1 otherwise. --fix gives the flagged rows their seat's coordinates in one write (one
// backup, so `restore` undoes it) and prints each change; then the exit status is 1 only when a
// row could not be fixed (a municipality the catalogue lacks) or the write failed.
// Rows that the next write leaves out (a later row has the same city and environment, or the row
// has no city) are problems of their own: listed after the flagged rows, with reason
// "duplicate-key" or "keyless"; a --fix write drops them (and says so), else they count as not
// fixed.
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "desktop/cli/command.h"
#include "desktop/cli/command_setup.h"
#include "desktop/cli/outcome_lines.h"
#include "internal/base/quote.h"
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

nlohmann::ordered_json jsonOf(const xmlrepo::DroppedRow& d) {
  using nlohmann::ordered_json;
  ordered_json o{{"label", d.row.City},
                 {"coordinates", d.row.Map},
                 {"reason", d.keptCity ? "duplicate-key" : "keyless"},
                 {"message", desktop::DroppedRowReason(d)},
                 {"km", nullptr},
                 {"seat", nullptr}};
  if (d.keptCity) o["kept"] = *d.keptCity;
  return o;
}

int runCheck(const CheckOptions& opt, Runtime& rt) {
  desktop::Program& program = rt.program();
  auto rows = program.service->ListCities();
  if (!rows) {
    rt.Error(ListFailedLine(rows.error()));
    return kExitFailed;
  }

  auto dropped = program.repo->Dropped();
  if (!dropped) {
    rt.Error(ListFailedLine(dropped.error()));
    return kExitFailed;
  }

  std::vector<Flagged> flagged;
  for (const domain::CentralRecord& row : *rows) {
    geocheck::Verdict v = geocheck::CheckRow(row);
    if (v.flagged()) flagged.push_back({row, std::move(v), ""});
  }

  const bool fix = opt.fix;
  std::size_t unfixable = 0;
  bool wrote = false;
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
      wrote = true;
      config::LogEntry("Coordenadas de " + std::to_string(changed.size()) +
                       " linha(s) trocadas pelas da sede municipal em " + path + ".");
    }
  }

  if (opt.json) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const Flagged& f : flagged) array.push_back(jsonOf(f));
    for (const xmlrepo::DroppedRow& d : *dropped) array.push_back(jsonOf(d));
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
    for (const xmlrepo::DroppedRow& d : *dropped) {
      rt.Result(base::Quote(d.row.City) + ": " + desktop::DroppedRowReason(d) +
                (wrote ? " (descartada)" : " (a proxima gravacao descarta esta linha)"));
    }
  }

  std::string summary = std::to_string(rows->size()) + " linha(s) verificada(s), " +
                        std::to_string(flagged.size()) + " com coordenadas suspeitas";
  if (fix) summary += ", " + std::to_string(flagged.size() - unfixable) + " corrigida(s)";
  if (!dropped->empty()) {
    summary += ", " + std::to_string(dropped->size()) + " repetida(s) ou sem cidade";
  }
  rt.Error(summary + ".");
  if (fix) return unfixable == 0 && (dropped->empty() || wrote) ? kExitOk : kExitFailed;
  return flagged.empty() && dropped->empty() ? kExitOk : kExitFailed;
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
