/*
 * Imports many lines. Each line is added through the same service the window uses, over an
 * ImportRepo that keeps the file's rows in memory and a GeocoderGate that stops asking once the
 * geocoder stops answering. Successful adds collect in batch_, and flush writes them when the
 * batch is full, when it is old enough, or at the end; only then are they reported as added.
 * Refused lines are sorted by kind into the counts by failed. A stop, or a failed write, ends the
 * loop, and the remaining lines are counted as not processed.
 */
#include "desktop/cli/importer.h"

#include <optional>
#include <string>
#include <utility>

#include "desktop/cli/city_suggestions.h"
#include "desktop/cli/import_repo.h"
#include "desktop/cli/outcome_lines.h"
#include "internal/cities/catalog.h"

namespace mirvale::cli {

// Members are initialised in declaration order: file_ takes its copy before `file` is moved into
// repo_, and gate_ and repo_ exist before the service is built over them.
Importer::Importer(std::shared_ptr<xmlrepo::FileRepo> file,
                   std::shared_ptr<geocode::Client> geocoder, app::Logger logger,
                   ImportOptions options)
    : file_(file),
      gate_(std::make_shared<GeocoderGate>(std::move(geocoder))),
      repo_(std::make_shared<ImportRepo>(std::move(file))),
      service_(app::NewService(repo_, gate_, logger)),
      logger_(std::move(logger)),
      options_(options) {}

base::Error Importer::Load() { return repo_->Load(); }

ImportCounts Importer::Run(std::span<const ImportLine> lines, const base::Context& stop,
                           Progress& progress, const Callbacks& callbacks) {
  ImportCounts counts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Checked before each line, so a stop leaves this line and every later one unprocessed: with 4
    // lines and a stop seen at i = 2, notProcessed is 2.
    if (stop.Done()) {
      counts.interrupted = true;
      counts.notProcessed = lines.size() - i;
      break;
    }
    const ImportLine& line = lines[i];
    const std::string label = line.city + "/" + line.uf;
    progress.Begin(i, label);
    // The service's duplicate check lists the rows; only this city's can match.
    const std::optional<std::string> name = cities::CanonicalName(line.uf, line.city);
    if (name) repo_->FocusOn(*name);
    // Each add gets its own deadline derived from `stop`, so Ctrl-C also ends an add in progress;
    // `release` is scoped to this iteration.
    base::Context deadline = base::Context::WithTimeout(stop, options_.addTimeout);
    base::ScopedCancel release(deadline);
    app::AddReport report;
    const base::Error err =
        service_->AddCity(deadline, line.uf, line.city, line.deployType, line.envType, &report);
    if (!err) {
      // The batch's age runs from its first row, so batchAge measures how long the oldest
      // unwritten row has waited.
      if (batch_.empty()) batchStart_ = options_.clock->Now();
      batch_.push_back({&line, std::move(report.coordinatesWarning)});
      progress.End(i, label, "ok");
    } else if (err.Is(app::ErrCityAlreadyAdded) && err.As<app::KeyHeldKind>() == nullptr) {
      ++counts.alreadyPresent;
      progress.End(i, label, "ja presente");
    } else if (stop.Done()) {
      // Stopped while this line was being added: nothing of it was kept.
      counts.interrupted = true;
      counts.notProcessed = lines.size() - i;
      break;
    } else {
      // A deadline that ran out closes the gate, so later lines fail at once instead of each
      // waiting out its own timeout; a duplicate refusal is left out of this.
      if (deadline.Done() && !err.Is(app::ErrCityAlreadyAdded)) {
        // The whole time of an add went by unanswered: so would every later line's.
        gate_->Close("tempo esgotado ao buscar coordenadas para " + name.value_or(line.city) + "/" +
                     line.uf);
      }
      failed(line, err, counts, progress, i, callbacks);
    }

    const bool due = batch_.size() >= options_.batchRows ||
                     (!batch_.empty() && options_.clock->Now() - batchStart_ >= options_.batchAge);
    if (due && !flush(counts, callbacks)) {
      // The lines after this one are left: with 5 lines and a failed write at i = 3, 5 - 3 - 1 = 1
      // is not processed.
      counts.notProcessed = lines.size() - i - 1;
      break;
    }
  }
  // Writes whatever the loop left, including after a stop; after a failed write, flush has already
  // emptied batch_, so nothing is retried.
  if (!batch_.empty()) flush(counts, callbacks);
  counts.unasked = gate_->Unasked();
  counts.geocoderStopped = gate_->Why();
  return counts;
}

void Importer::failed(const ImportLine& line, const base::Error& err, ImportCounts& counts,
                      Progress& progress, std::size_t index, const Callbacks& callbacks) {
  const std::string label = line.city + "/" + line.uf;
  if (err.As<app::KeyHeldKind>() != nullptr) {
    ++counts.keyHeld;
    progress.End(index, label, "homonimo de outra UF");
    callbacks.problem(line, AddFailedLine(line.uf, line.city, err));
    return;
  }
  if (err.Is(app::ErrCityNotInCatalogue)) {
    ++counts.notInCatalogue;
    progress.End(index, label, "fora do catalogo");
    // In the words of `mirvale add`.
    if (!cities::ListCities(line.uf)) {
      callbacks.problem(line, "UF desconhecida: " + line.uf + " (mirvale ufs lista as UFs)");
      return;
    }
    callbacks.problem(line, AddFailedLine(line.uf, line.city, err));
    if (callbacks.hint) {
      if (std::string near = CitySuggestions(line.uf, line.city); !near.empty()) {
        callbacks.hint(line, near);
      }
    }
    return;
  }
  ++counts.failed;
  progress.End(index, label, "falhou");
  callbacks.problem(line, AddFailedLine(line.uf, line.city, err));
}

bool Importer::flush(ImportCounts& counts, const Callbacks& callbacks) {
  const std::string size = std::to_string(batch_.size());
  // batch_ is emptied whichever way the write goes; on failure every line of the batch is counted
  // as failed and none as added.
  std::vector<Pending> batch = std::exchange(batch_, {});
  // In a dry run nothing is written, but the lines are still reported as added; batchWritten is
  // not called.
  if (!options_.dryRun) {
    if (base::Error err = repo_->Flush()) {
      if (logger_) logger_("Falha ao gravar lote de " + size + " cidade(s): " + err.message());
      counts.failed += batch.size();
      for (const Pending& p : batch) {
        callbacks.problem(*p.line, AddFailedLine(p.line->uf, p.line->city, err));
      }
      return false;
    }
    if (logger_) logger_("Lote de " + size + " cidade(s) gravado em " + file_->Path());
  }
  counts.added += batch.size();
  for (const Pending& p : batch) {
    // The bool adds 1 for each line with a warning and 0 for the others.
    counts.coordinateWarnings += !p.warning.empty();
    callbacks.added(*p.line, p.warning);
  }
  if (callbacks.batchWritten && !options_.dryRun) callbacks.batchWritten();
  return true;
}

}  // namespace mirvale::cli
