// mirvale check [--json] [--fix]: every row's coordinates against its municipal seat
// (internal/geocheck/check.h). Prints each flagged row with its reason; exit 0 when none is
// flagged, 1 otherwise. --fix gives the flagged rows their seat's coordinates in one write (one
// backup, so `restore` undoes it) and prints each change; then the exit status is 1 only when a
// row could not be fixed (a municipality the catalogue lacks) or the write failed.
// Rows that the next write leaves out (a later row has the same city and environment, or the row
// has no city) are problems of their own: listed after the flagged rows, with reason
// "duplicate-key" or "keyless"; a --fix write drops them (and says so), else they count as not
// fixed.
#include <algorithm>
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
  o["seat"] =
      v.seat ? ordered_json(domain::BuildMap(v.seat->lat, v.seat->lon)) : ordered_json(nullptr);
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

// The flagged rows of `rows` (the file's order); with `fix`, each one whose seat is known gets
// the seat's coordinates, in `rows` and in its Flagged. Returns how many could not be fixed.
std::size_t flagRows(std::vector<domain::CentralRecord>& rows, bool fix,
                     std::vector<Flagged>& flagged) {
  std::size_t unfixable = 0;
  flagged.clear();
  for (domain::CentralRecord& row : rows) {
    geocheck::Verdict v = geocheck::CheckRow(row);
    if (!v.flagged()) continue;
    flagged.push_back({row, std::move(v), ""});
    if (!fix) continue;
    Flagged& f = flagged.back();
    if (!f.verdict.seat) {
      ++unfixable;
      continue;
    }
    f.fixedMap = domain::BuildMap(f.verdict.seat->lat, f.verdict.seat->lon);
    row.Map = f.fixedMap;
  }
  return unfixable;
}

int runCheck(const CheckOptions& opt, Runtime& rt) {
  desktop::Program& program = rt.program();
  const bool fix = opt.fix;
  std::vector<Flagged> flagged;
  std::vector<xmlrepo::DroppedRow> dropped;
  std::size_t rowCount = 0;
  std::size_t unfixable = 0;
  bool wrote = false;
  if (!fix) {
    auto rows = program.service->ListCities();
    if (!rows) {
      rt.Error(ListFailedLine(rows.error()));
      return kExitFailed;
    }
    auto listed = program.repo->Dropped();
    if (!listed) {
      rt.Error(ListFailedLine(listed.error()));
      return kExitFailed;
    }
    dropped = std::move(*listed);
    rowCount = rows->size();
    flagRows(*rows, false, flagged);
  } else {
    // Judged and fixed on the version it replaces, under the writers' lock: a change another
    // process makes meanwhile (a remove) waits for this one instead of being undone by it. The
    // rows that write drops are those of that same version.
    bool read = false;
    const std::string path = base::Shown(program.repo->Path());
    base::Error err = program.repo->Update(
        [&](std::vector<domain::CentralRecord>& rows) {
          read = true;
          rowCount = rows.size();
          unfixable = flagRows(rows, true, flagged);
          return flagged.size() > unfixable;
        },
        &dropped);
    if (err && !read) {
      rt.Error(ListFailedLine(err));
      return kExitFailed;
    }
    if (err) {
      config::LogEntry("Falha ao corrigir coordenadas em " + path + ": " + err.message());
      rt.Error("Erro ao corrigir coordenadas em " + path + ": " + err.message());
      return kExitFailed;
    }
    if (flagged.size() > unfixable) {
      wrote = true;
      config::LogEntry("Coordenadas de " + std::to_string(flagged.size() - unfixable) +
                       " linha(s) trocadas pelas da sede municipal em " + path + ".");
    }
    // Shown in the order `list` gives, as without --fix.
    std::stable_sort(flagged.begin(), flagged.end(),
                     [](const Flagged& a, const Flagged& b) { return a.row.City < b.row.City; });
  }

  if (opt.json) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const Flagged& f : flagged) array.push_back(jsonOf(f));
    for (const xmlrepo::DroppedRow& d : dropped) array.push_back(jsonOf(d));
    // A file written by another program may hold bytes that are not UTF-8, and labels with
    // characters that must not reach a terminal raw.
    rt.Result(base::JsonPrintable(
        array.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)));
  } else {
    for (const Flagged& f : flagged) {
      if (!f.fixedMap.empty()) {
        rt.Result(base::Shown(f.row.City) + ": " + base::Shown(f.row.Map) + " -> " + f.fixedMap +
                  " (" + geocheck::Describe(f.verdict) + ")");
      } else {
        rt.Result(base::Shown(f.row.City) + ": " + geocheck::Describe(f.verdict) +
                  (fix ? " (sem correcao)" : ""));
      }
    }
    for (const xmlrepo::DroppedRow& d : dropped) {
      rt.Result(base::Quote(d.row.City) + ": " + desktop::DroppedRowReason(d) +
                (wrote ? " (descartada)" : " (a proxima gravacao descarta esta linha)"));
    }
  }

  std::string summary = std::to_string(rowCount) + " linha(s) verificada(s), " +
                        std::to_string(flagged.size()) + " com coordenadas suspeitas";
  if (fix) summary += ", " + std::to_string(flagged.size() - unfixable) + " corrigida(s)";
  if (!dropped.empty()) {
    summary += ", " + std::to_string(dropped.size()) + " repetida(s) ou sem cidade";
  }
  rt.Error(summary + ".");
  if (fix) return unfixable == 0 && (dropped.empty() || wrote) ? kExitOk : kExitFailed;
  return flagged.empty() && dropped.empty() ? kExitOk : kExitFailed;
}

}  // namespace

Command SetupCheck(CLI::App& parent) {
  auto opt = std::make_shared<CheckOptions>();
  CLI::App* cmd =
      NewCommand(parent, "check", "Confere as coordenadas de cada linha com a sede do município",
                 "mirvale check --fix");
  AddFlag(cmd, "--json", opt->json, "as linhas suspeitas como um arranjo JSON");
  AddFlag(cmd, "--fix", opt->fix,
          "troca as coordenadas suspeitas pelas da sede (uma gravação; restore desfaz)");
  return {cmd, [opt](Runtime& rt) { return runCheck(*opt, rt); }};
}

}  // namespace mirvale::cli
