// The import of many cities: each line goes through the registry service's add, as an add from
// the window would, and the rows are written to the parameter file in batches.
//
// A batch is written when it holds `batchRows` rows, when its oldest row has waited `batchAge`,
// and at the end, so a crash loses at most the batch in flight; each write replaces the file in
// one step, so the file is never half-written. A city is reported as added (the `added`
// callback) only once its batch is in the file. When `stop` ends (Ctrl-C) the import stops
// before the next line, writes what it has and returns; a failed write stops it too.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "desktop/cli/geocoder_gate.h"
#include "desktop/cli/import_lines.h"
#include "desktop/cli/progress.h"
#include "internal/app/arguments.h"
#include "internal/app/service.h"
#include "internal/base/clock.h"
#include "internal/base/context.h"
#include "internal/geocode/client.h"
#include "internal/xmlrepo/file_repo.h"

namespace mirvale::cli {

class ImportRepo;

struct ImportOptions {
  std::size_t batchRows = 1000;
  std::chrono::steady_clock::duration batchAge = std::chrono::seconds(2);
  // Each line's add gets this deadline, as an add from the window does.
  std::chrono::steady_clock::duration addTimeout = app::kAddTimeout;
  // Every check of a real import, against the catalogue, the file and the lines before, but
  // nothing is written: the batches stay in memory and `added` reports what would be added.
  // The caller gives a geocoder that does not ask anyone.
  bool dryRun = false;
  // The time a batch's age is measured in.
  std::shared_ptr<const base::Clock> clock = base::RealClock();
};

struct ImportCounts {
  std::size_t added = 0;
  std::size_t alreadyPresent = 0;  // the same municipality is in the file for that environment
  std::size_t keyHeld = 0;         // a namesake of another UF holds the city and environment
  std::size_t notInCatalogue = 0;
  std::size_t failed = 0;  // geocoding, writing and any other failure
  // Of `failed`, the lines that were not geocoded because the geocoder had stopped answering,
  // and what it did (empty when it never stopped).
  std::size_t unasked = 0;
  std::string geocoderStopped;
  std::size_t notProcessed = 0;        // left when the import stopped early
  std::size_t coordinateWarnings = 0;  // added, with coordinates far from the municipal seat
  bool interrupted = false;
};

class Importer {
 public:
  // `added` receives each line once its row is in the file, with the add's coordinates warning
  // (empty when none); `problem` each line that failed (with the window's outcome line: "Erro
  // ao adicionar <city>/<uf>: <error>", or "UF desconhecida: ..."), and after it, for a city
  // the catalogue does not know under its UF, `hint` the closest names (optional).
  struct Callbacks {
    std::function<void(const ImportLine&, std::string_view warning)> added;
    // After the `added` calls of one written batch (optional).
    std::function<void()> batchWritten;
    std::function<void(const ImportLine&, std::string_view message)> problem;
    std::function<void(const ImportLine&, std::string_view hint)> hint;
  };

  Importer(std::shared_ptr<xmlrepo::FileRepo> file, std::shared_ptr<geocode::Client> geocoder,
           app::Logger logger, ImportOptions options = {});

  // Asks `geocoder` through a GeocoderGate: once it stops answering (or a line's add runs out
  // of time) the remaining lines fail without asking.
  // Reads the parameter file's rows, once for the whole import.
  base::Error Load();
  ImportCounts Run(std::span<const ImportLine> lines, const base::Context& stop, Progress& progress,
                   const Callbacks& callbacks);

 private:
  // Writes the batch; reports its lines as added, or as failed when the write fails.
  bool flush(ImportCounts& counts, const Callbacks& callbacks);
  // Counts and reports a line that failed with `err`.
  void failed(const ImportLine& line, const base::Error& err, ImportCounts& counts,
              Progress& progress, std::size_t index, const Callbacks& callbacks);

  struct Pending {
    const ImportLine* line;
    std::string warning;  // the add's coordinates warning, or empty
  };

  std::shared_ptr<xmlrepo::FileRepo> file_;
  std::shared_ptr<GeocoderGate> gate_;
  std::shared_ptr<ImportRepo> repo_;
  std::shared_ptr<app::Service> service_;
  app::Logger logger_;
  ImportOptions options_;
  std::vector<Pending> batch_;  // the lines whose rows wait in repo_
  base::Clock::TimePoint batchStart_;
};

}  // namespace mirvale::cli
