#include "desktop/cli/importer.h"

#include <optional>
#include <string>
#include <utility>

#include "desktop/cli/import_repo.h"
#include "desktop/cli/outcome_lines.h"
#include "internal/cities/catalog.h"

namespace mirvale::cli {

Importer::Importer(std::shared_ptr<xmlrepo::FileRepo> file,
                   std::shared_ptr<geocode::Client> geocoder, app::Logger logger,
                   ImportOptions options)
    : file_(file),
      repo_(std::make_shared<ImportRepo>(std::move(file))),
      service_(app::NewService(repo_, std::move(geocoder), logger)),
      logger_(std::move(logger)),
      options_(options) {}

base::Error Importer::Load() { return repo_->Load(); }

ImportCounts Importer::Run(std::span<const ImportLine> lines, const base::Context& stop,
                           Progress& progress, const Callbacks& callbacks) {
  ImportCounts counts;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (stop.Done()) {
      counts.interrupted = true;
      counts.notProcessed = lines.size() - i;
      break;
    }
    const ImportLine& line = lines[i];
    const std::string label = line.city + "/" + line.uf;
    progress.Begin(i, label);
    // The service's duplicate check lists the rows; only this city's can match.
    if (std::optional<std::string> name = cities::CanonicalName(line.uf, line.city)) {
      repo_->FocusOn(*name);
    }
    base::Context deadline = base::Context::WithTimeout(stop, options_.addTimeout);
    base::ScopedCancel release(deadline);
    app::AddReport report;
    const base::Error err =
        service_->AddCity(deadline, line.uf, line.city, line.deployType, line.envType, &report);
    if (!err) {
      if (batch_.empty()) batchStart_ = std::chrono::steady_clock::now();
      batch_.push_back(&line);
      batchWarnings_ += !report.coordinatesWarning.empty();
      progress.End(i, label, "ok");
    } else if (err.Is(app::ErrCityAlreadyAdded)) {
      ++counts.alreadyPresent;
      progress.End(i, label, "ja presente");
    } else if (stop.Done()) {
      // Stopped while this line was being added: nothing of it was kept.
      counts.interrupted = true;
      counts.notProcessed = lines.size() - i;
      break;
    } else {
      const bool unknown = err.Is(app::ErrCityNotInCatalogue);
      ++(unknown ? counts.notInCatalogue : counts.failed);
      progress.End(i, label, unknown ? "fora do catalogo" : "falhou");
      callbacks.problem(line, AddFailedLine(line.uf, line.city, err));
    }

    const bool due =
        batch_.size() >= options_.batchRows ||
        (!batch_.empty() && std::chrono::steady_clock::now() - batchStart_ >= options_.batchAge);
    if (due && !flush(counts, callbacks)) {
      counts.notProcessed = lines.size() - i - 1;
      return counts;
    }
  }
  if (!batch_.empty()) flush(counts, callbacks);
  return counts;
}

bool Importer::flush(ImportCounts& counts, const Callbacks& callbacks) {
  const std::string size = std::to_string(batch_.size());
  std::vector<const ImportLine*> batch = std::exchange(batch_, {});
  const std::size_t warnings = std::exchange(batchWarnings_, 0);
  if (options_.dryRun) {
    counts.added += batch.size();
    for (const ImportLine* line : batch) callbacks.added(*line);
    return true;
  }
  if (base::Error err = repo_->Flush()) {
    if (logger_) logger_("Falha ao gravar lote de " + size + " cidade(s): " + err.message());
    counts.failed += batch.size();
    for (const ImportLine* line : batch) {
      callbacks.problem(*line, AddFailedLine(line->uf, line->city, err));
    }
    return false;
  }
  if (logger_) logger_("Lote de " + size + " cidade(s) gravado em " + file_->Path());
  counts.added += batch.size();
  counts.coordinateWarnings += warnings;
  for (const ImportLine* line : batch) callbacks.added(*line);
  if (callbacks.batchWritten) callbacks.batchWritten();
  return true;
}

}  // namespace mirvale::cli
