// The repository as one import sees it: the parameter file read once, the rows the import adds
// held in memory and written in batches, and List narrowed to the city being added.
//
// An import runs the registry service's add once per line, unchanged, so that every line gets
// the same checks, geocoding, log lines and errors as an add from the window. Two things of the
// plain repository would make that slow for thousands of lines: each add would list (and parse)
// the whole file and scan every row, and each add would rewrite the whole file. Here the rows
// are read once and indexed by city; List gives only the rows of the city named by FocusOn,
// which are the only rows the service's duplicate check can match (it compares the normalised
// city of each row's label with the normalised name being added). Add keeps the row in memory;
// Flush writes all kept rows in one write of the file repository.
//
// Rows that another program writes to the file during an import are not seen by its duplicate
// checks; the file repository's Add-by-key still keeps one row per key when the batch is written.
// Not thread-safe: one import runs on one thread.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/xmlrepo/file_repo.h"
#include "internal/xmlrepo/repo.h"

namespace mirvale::cli {

class ImportRepo final : public xmlrepo::Repo {
 public:
  explicit ImportRepo(std::shared_ptr<xmlrepo::FileRepo> file);

  // Reads the file's rows; every later List answers from them and from the rows added since.
  base::Error Load();
  // Narrows List to the rows whose label's city normalises as `canonicalName` does.
  void FocusOn(std::string_view canonicalName);

  // Keeps the record for the next Flush; it is listed from now on.
  base::Error Add(const domain::CentralRecord& record) override;
  // The rows of the focused city (none before FocusOn), file rows first, then added ones.
  std::expected<std::vector<domain::CentralRecord>, base::Error> List() override;
  // An import never removes: both refuse.
  std::expected<std::size_t, base::Error> RemoveRows(std::string_view city,
                                                     std::string_view envType) override;
  base::Error RemoveAll() override;

  // Writes the kept records in one write and forgets them. On failure they are dropped too (the
  // caller reports them as failed) and the file is unchanged. The first write that succeeds puts
  // the file as it was before the import in place as the backup; later ones keep that backup,
  // so one `mirvale restore` undoes the whole import, however many batches it wrote.
  base::Error Flush();
  // True once a batch has been written: `mirvale restore` now undoes the import.
  bool Wrote() const { return wrote_; }
  // How many records wait for the next Flush.
  std::size_t Pending() const { return pending_.size(); }

 private:
  const std::shared_ptr<xmlrepo::FileRepo> file_;
  // Normalised city of a label -> the rows with that city.
  std::unordered_map<std::string, std::vector<domain::CentralRecord>> byCity_;
  std::string focus_;
  std::vector<domain::CentralRecord> pending_;
  bool wrote_ = false;
};

}  // namespace mirvale::cli
