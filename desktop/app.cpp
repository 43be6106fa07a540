// App: the bound methods and the activity log.
#include "desktop/app.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <initializer_list>
#include <nlohmann/json.hpp>
#include <span>
#include <utility>

#include "desktop/history_view.h"
#include "desktop/map_data.h"
#include "desktop/queued_line_writer.h"
#include "internal/base/cat.h"
#include "internal/base/clock.h"
#include "internal/base/quote.h"
#include "internal/cities/catalog.h"
#include "internal/domain/record_types.h"
#include "internal/search/ranked.h"
#include "internal/search/search.h"

namespace mirvale::desktop {

namespace {

using base::cat;

// "HH:MM:SS" of the current local time.
std::string localClock() {
  // The format always gives eight characters for in-range hour, minute and second fields, so the
  // 16-byte buffer keeps the whole stamp and its terminating NUL.
  const std::tm tm = base::LocalNow(*base::RealClock());
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace

// addTimeout_ is the budget each AddCity call gets for its own deadline, counted from the moment
// that call starts.
App::App(std::shared_ptr<app::Service> service, std::chrono::steady_clock::duration timeout)
    : svc_(std::move(service)), addTimeout_(timeout) {}

std::shared_ptr<App> NewApp(std::shared_ptr<app::Service> svc,
                            std::chrono::steady_clock::duration addTimeout) {
  return std::make_shared<App>(std::move(svc), addTimeout);
}

void App::startup(const base::Context& c) {
  std::lock_guard lock(ctxMu_);
  ctx_ = c;
}

std::optional<std::vector<std::string>> App::ListUFs() { return cities::ListUFs(); }

std::optional<std::vector<std::string>> App::ListCities(std::string_view uf) {
  return cities::ListCities(uf);
}

std::vector<std::string> App::SearchCities(std::string_view query) {
  if (query.empty()) return {};  // never every city
  return search::SearchCities(query);
}

// Each match's strings are moved into the JSON because the vector is a temporary; no match dumps
// as "[]".
std::string App::FindCities(std::string_view query) {
  nlohmann::json out = nlohmann::json::array();
  for (search::CityMatch& m : search::FindCities(query)) {
    out.push_back({{"city", std::move(m.city)}, {"uf", std::move(m.uf)}});
  }
  return out.dump();
}

// The labels are the rows' City fields in the repository's order; a read failure gives
// std::nullopt, which reaches the page as null, so an unreadable file is never shown as an empty
// one.
std::optional<std::vector<std::string>> App::ListAdded() {
  auto rows = svc_->ListCities();
  if (!rows) {
    log(cat({"Falha ao listar cidades adicionadas: ", rows.error().message()}));
    return std::nullopt;
  }
  std::vector<std::string> labels;
  labels.reserve(rows->size());
  for (const domain::CentralRecord& r : *rows) labels.push_back(r.City);
  return labels;
}

std::string App::AddCity(std::string_view uf, std::string_view city, std::string_view deployType,
                         std::string_view envType) {
  // A fresh deadline of its own: not derived from the shell's context nor from another call.
  if (base::Error err = app::CheckAddArguments(uf, city, deployType, envType)) {
    // Arguments are checked before any deadline is made or history is read, so a refused call
    // touches neither the file nor the geocoder.
    log(cat({"Erro ao adicionar ", base::Shown(city), "/", base::Shown(uf), ": ", err.message()}));
    return err.message();
  }
  // ScopedCancel cancels the deadline on every return below, so nothing the service started keeps
  // running after AddCity answers.
  base::Context deadline = base::Context::WithTimeout(base::Context::Background(), addTimeout_);
  base::ScopedCancel release(deadline);
  app::AddReport report;
  // Read before the change so that rememberOwnChange can tell whether the add kept a new version:
  // newest 41 before and 42 after records version 42 as what Undo puts back.
  const std::optional<std::uint64_t> newestBefore = newestVersion();
  if (base::Error err = svc_->AddCity(deadline, uf, city, deployType, envType, &report)) {
    log(cat({"Erro ao adicionar ", base::Shown(city), "/", base::Shown(uf), ": ", err.message()}));
    return err.message();
  }
  rememberOwnChange(newestBefore);
  log(cat({"Cidade ", base::Shown(city), "/", base::Shown(uf), " adicionada."}));
  // The coordinates warning goes out as a separate line after the success line.
  if (!report.coordinatesWarning.empty()) log(report.coordinatesWarning);
  return "";
}

// On failure the page still gets a map text, with no rows and the error; on success mapData_
// builds the text from the rows.
std::string App::GetMapData() {
  auto rows = svc_->ListCities();
  if (!rows) {
    log(cat({"Erro ao carregar o mapa: ", rows.error().message()}));
    return MapDataJson({}, rows.error().message());
  }
  return mapData_.Text(std::move(*rows));
}

namespace {

// With the replace handler, invalid UTF-8 becomes U+FFFD instead of making dump throw.
std::string jsonText(const nlohmann::ordered_json& value) {
  // Labels written by another program may hold bytes that are not UTF-8.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// "Apagar tudo de 23:04:11 desfeito: o arquivo voltou a 15.871 linhas."
std::string restoredText(const xmlrepo::HistoryVersion& v, bool undo) {
  const std::string what =
      cat({OperationLabel(v.change.operation), " de ", LocalTimeText(v.timeMs)});
  // rowsBefore is the row count the file had before the change, which is what putting that version
  // back returns it to.
  const std::string rows =
      v.change.rowsBefore == 1 ? "1 linha" : cat({GroupedCount(v.change.rowsBefore), " linhas"});
  if (undo) return cat({what, " desfeito: o arquivo voltou a ", rows, "."});
  return cat({"Versao ", std::to_string(v.id), " restaurada (antes de ", what,
              "): o arquivo voltou a ", rows, "."});
}

}  // namespace

// The path and an empty version list are set first, so an error answer still names the file.
std::string App::GetHistory() {
  nlohmann::ordered_json out = {{"path", svc_->FilePath()},
                                {"versions", nlohmann::ordered_json::array()}};
  auto versions = svc_->History();
  if (!versions) {
    log(cat({"Erro ao ler o historico: ", versions.error().message()}));
    out["error"] = versions.error().message();
    return jsonText(out);
  }
  for (const xmlrepo::HistoryVersion& v : *versions) out["versions"].push_back(VersionJson(v));
  return jsonText(out);
}

// History lists versions newest first, so front() is the newest; an error or an empty history
// gives no number.
std::optional<std::uint64_t> App::newestVersion() {
  auto versions = svc_->History();
  if (!versions || versions->empty()) return std::nullopt;
  return versions->front().id;
}

void App::rememberOwnChange(std::optional<std::uint64_t> newestBefore) {
  // Read after the change, outside the file's lock: a change by another program in between
  // makes Undo refuse rather than undo it.
  const std::optional<std::uint64_t> kept = newestVersion();
  auto state = svc_->FileVersionTag();
  // The reset comes first so that a change keeping no version also drops the earlier one, and Undo
  // never reaches back past a later change.
  std::lock_guard lock(undoMu_);
  ownChange_.reset();
  // A change that kept no version (nothing was written) leaves nothing of its own to undo.
  if (kept && kept != newestBefore && state) ownChange_ = OwnChange{*kept, std::move(*state)};
}

std::string App::Undo() {
  std::optional<OwnChange> own;
  {
    std::lock_guard lock(undoMu_);
    // Taking the change out under the lock means each recorded change can be undone at most once,
    // even by two overlapping Undo calls.
    own = std::exchange(ownChange_, std::nullopt);
  }
  const auto failed = [&](const std::string& message) { return restoreFailed(true, message); };
  if (!own) return failed("nao ha alteracao desta janela a desfazer");
  auto state = svc_->FileVersionTag();
  if (!state) return failed(state.error().message());
  // The tag read now is compared with the tag read right after this window's own change.
  if (*state != own->fileState) {
    return failed(
        "o arquivo foi alterado por outro programa depois desta alteracao; escolha a versao no "
        "Historico");
  }
  return restore(own->version, /*undo=*/true);
}

std::string App::RestoreVersion(std::string_view idText) {
  {
    // Cleared before the id is even parsed, so any restore attempt, valid or not, leaves Undo with
    // nothing to do.
    std::lock_guard lock(undoMu_);
    ownChange_.reset();
  }
  std::uint64_t id = 0;
  // Only plain decimal digits that use the whole text pass: "12a" stops at 'a', while "-1", " 7"
  // and values beyond 64 bits come back with an error code.
  auto [end, ec] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
  if (idText.empty() || ec != std::errc() || end != idText.data() + idText.size()) {
    return restoreFailed(false, cat({"versao invalida ", base::Quote(idText)}));
  }
  return restore(id, /*undo=*/false);
}

std::string App::restoreFailed(bool undo, const std::string& message) {
  log(cat({undo ? "Erro ao desfazer: " : "Erro ao restaurar: ", message}));
  // The failure answer is {"error": message}, and the activity line says whether an undo or a
  // restore failed.
  return jsonText({{"error", message}});
}

std::string App::restore(std::uint64_t id, bool undo) {
  const auto failed = [&](const std::string& message) { return restoreFailed(undo, message); };
  auto versions = svc_->History();
  if (!versions) return failed(versions.error().message());
  // The version is looked up before restoring, so an unknown id fails without calling the service,
  // and the success text is built from the entry read here.
  auto version = std::find_if(versions->begin(), versions->end(),
                              [&](const xmlrepo::HistoryVersion& v) { return v.id == id; });
  if (version == versions->end()) {
    return failed(cat({"o historico nao tem a versao ", std::to_string(id)}));
  }
  if (base::Error err = svc_->RestoreVersion(id)) return failed(err.message());
  const std::string text = restoredText(*version, undo);
  log(text);
  return jsonText({{"restored", text}});
}

std::string App::GetFileState() {
  auto tag = svc_->FileVersionTag();
  // Absolute, so that the operator sees which folder a bare "Quorvane.xml" is in.
  std::error_code ignored;
  // On failure, absolute leaves the path empty and the raw path is used; lexically_normal drops
  // "." parts, for example "/dados/./Quorvane.xml" becomes "/dados/Quorvane.xml".
  const std::filesystem::path absolute = std::filesystem::absolute(svc_->FilePath(), ignored);
  nlohmann::ordered_json out = {
      {"path", absolute.empty() ? svc_->FilePath() : absolute.lexically_normal().string()}};
  // An unreadable identity is a version of its own: the page reloads and hears the error.
  out["version"] = tag ? *tag : cat({"error:", tag.error().message()});
  return jsonText(out);
}

std::string App::RemoveCity(std::string_view label) {
  const std::optional<std::uint64_t> newestBefore = newestVersion();
  base::Error err = app::CheckRemoveArgument(label);
  // The service is called only when the label passes the check; a refused label and a failed
  // removal give the same kind of activity line.
  if (!err) err = svc_->RemoveCity(label);
  if (err) {
    log(cat({"Erro ao remover '", base::Shown(label), "': ", err.message()}));
    return err.message();
  }
  rememberOwnChange(newestBefore);
  log(cat({"Cidade '", base::Shown(label), "' removida."}));
  return "";
}

std::string App::RemoveAll() {
  const std::optional<std::uint64_t> newestBefore = newestVersion();
  if (base::Error err = svc_->RemoveAll()) {
    log(cat({"Erro ao remover todas as cidades: ", err.message()}));
    return err.message();
  }
  rememberOwnChange(newestBefore);
  // Unlike the other changes, a successful RemoveAll writes no activity line.
  return "";
}

std::string App::Refresh() {
  // The rows are only listed to show that the file can be read, and are then discarded.
  auto rows = svc_->ListCities();
  if (!rows) {
    log(cat({"Erro ao atualizar registros: ", rows.error().message()}));
    return rows.error().message();
  }
  log("Registros atualizados.");
  return "";
}

std::vector<std::string> App::GetLogs() {
  std::lock_guard lock(logMu_);
  // A copy is returned, so the caller's vector stays valid while other threads go on appending.
  return logs_;
}

std::vector<std::string> App::GetDeployTypes() {
  return {domain::kDeployTypes.begin(), domain::kDeployTypes.end()};
}

std::vector<std::string> App::GetEnvTypes() {
  return {domain::kEnvTypes.begin(), domain::kEnvTypes.end()};
}

void App::log(std::string_view message) {
  // Time and standard output stay outside the lock. Standard output never makes the call wait:
  // when nobody reads it, the line is dropped there (a desktop start usually has none at all).
  std::string line = cat({"[", localClock(), "] ", base::OneLine(message)});
  // The newline is added here only; the stored line has none, and OneLine has already removed any
  // line breaks from the message.
  StandardOutputLines().Write(line + "\n");

  std::lock_guard lock(logMu_);
  logs_.push_back(std::move(line));
  // Each call appends one line, so a trim drops exactly the oldest one: with 201 lines, "linha 0"
  // goes and "linha 1" through "linha 200" stay.
  if (logs_.size() > kMaxLogLines) {
    logs_ = std::vector<std::string>(logs_.end() - static_cast<std::ptrdiff_t>(kMaxLogLines),
                                     logs_.end());
  }
}

}  // namespace mirvale::desktop
