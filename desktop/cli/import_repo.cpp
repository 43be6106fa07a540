/*
 * Answers the registry service's repository calls from memory during one import, and writes the
 * added rows to the file in batches. Load reads the file once and indexes its rows by the
 * normalised city of each label. FocusOn picks one key of that index, and List returns only that
 * city's rows. Add puts a record both in the pending batch and in the index. Flush hands the batch
 * to the file repository in one AddMany. Load must run before any List, and FocusOn before each
 * List.
 */
#include "desktop/cli/import_repo.h"

#include <utility>

#include "internal/domain/label.h"
#include "internal/domain/normalize.h"

namespace mirvale::cli {
namespace {

// The same key the service's duplicate check compares.
std::string cityOfLabel(std::string_view label) {
  return domain::NormalizeCity(domain::parseCanonicalCity(label));
}

}  // namespace

ImportRepo::ImportRepo(std::shared_ptr<xmlrepo::FileRepo> file) : file_(std::move(file)) {}

base::Error ImportRepo::Load() {
  auto rows = file_->List();
  if (!rows) return rows.error();
  // Cleared first, so a second Load replaces the index rather than adding to it.
  byCity_.clear();
  byCity_.reserve(rows->size());
  for (domain::CentralRecord& row : *rows) {
    std::string city = cityOfLabel(row.City);
    byCity_[std::move(city)].push_back(std::move(row));
  }
  return {};
}

void ImportRepo::FocusOn(std::string_view canonicalName) {
  focus_ = domain::NormalizeCity(canonicalName);
}

base::Error ImportRepo::Add(const domain::CentralRecord& record) {
  pending_.push_back(record);
  // Indexed at once, so a later line of the same import naming this city finds the row before any
  // Flush has written it.
  byCity_[cityOfLabel(record.City)].push_back(record);
  return {};
}

std::expected<std::vector<domain::CentralRecord>, base::Error> ImportRepo::List() {
  auto it = byCity_.find(focus_);
  // Without a match, including before FocusOn while focus_ is still empty, the answer is an empty
  // list rather than an error.
  if (it == byCity_.end()) return std::vector<domain::CentralRecord>{};
  // A copy of the city's rows: changing the result leaves the index as it is.
  return it->second;
}

std::expected<std::size_t, base::Error> ImportRepo::RemoveRows(std::string_view, std::string_view) {
  return std::unexpected(base::Error::New("import: remove is not part of an import"));
}

base::Error ImportRepo::RemoveAll() {
  return base::Error::New("import: remove is not part of an import");
}

base::Error ImportRepo::Flush() {
  // Taken out before the write, so a failed batch is dropped rather than sent again with the next
  // Flush.
  std::vector<domain::CentralRecord> batch = std::exchange(pending_, {});
  if (base::Error err = file_->AddMany(
          batch, wrote_ ? xmlrepo::FileRepo::Backup::kKeep : xmlrepo::FileRepo::Backup::kTake)) {
    return err;
  }
  // An empty batch leaves wrote_ false, so the next non-empty batch still asks kTake.
  wrote_ = wrote_ || !batch.empty();
  return {};
}

}  // namespace mirvale::cli
