// FileRepo::AddMany: many records in one read-modify-write, so that a batch import rewrites the
// file once per batch instead of once per row; FileRepo::Update, a caller's own change in one.
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "internal/xmlrepo/file_repo.h"
#include "internal/xmlrepo/format.h"

namespace mirvale::xmlrepo {

base::Error FileRepo::AddMany(std::span<const domain::CentralRecord> records, Backup backup,
                              std::string_view operation) {
  if (records.empty()) return {};
  std::lock_guard<std::mutex> lock(mu_);
  auto writers = lockWriters();
  if (!writers) return writers.error();
  auto snapshot = snapshotLocked();
  if (!snapshot) return snapshot.error();
  for (const domain::CentralRecord& record : records) {
    if (cityKeyPart(record.City).empty()) return base::Error::New("xmlrepo: city name is empty");
  }
  Change change{.operation = std::string(operation)};
  change.rowsBefore = static_cast<std::int64_t>((*snapshot)->records.size());
  // One row per key already, so each key has at most one position below.
  Version version = takeLocked(std::move(*snapshot));
  std::vector<domain::CentralRecord>& rows = version.rows;

  // Key -> positions of its rows, so that each record finds the rows it replaces at once.
  std::unordered_map<std::string, std::vector<std::size_t>> rowsOfKey;
  rowsOfKey.reserve(rows.size() + records.size());
  for (std::size_t i = 0; i < rows.size(); ++i) rowsOfKey[recordKey(rows[i])].push_back(i);

  const std::size_t firstAdded = rows.size();
  std::unordered_set<std::size_t> replaced;
  for (const domain::CentralRecord& record : records) {
    std::vector<std::size_t>& same = rowsOfKey[recordKey(record)];
    if (same.empty()) {
      same.push_back(rows.size());
      rows.push_back(record);
      ++change.added;
    } else {
      // A row of the file replaced (counted once, however often the batch replaces it again).
      if (same.front() < firstAdded && !(rows[same.front()] == record) &&
          replaced.insert(same.front()).second) {
        ++change.added, ++change.removed;
      }
      for (std::size_t i : same) rows[i] = record;
    }
  }
  return writeLocked(std::move(version), change, backup);
}

base::Error FileRepo::Update(
    const std::function<bool(std::vector<domain::CentralRecord>& records)>& change,
    std::vector<DroppedRow>* dropped, std::string_view operation) {
  std::lock_guard<std::mutex> lock(mu_);
  auto writers = lockWriters();
  if (!writers) return writers.error();
  auto snapshot = snapshotLocked();
  if (!snapshot) return snapshot.error();
  Version version = takeLocked(std::move(*snapshot));
  if (dropped != nullptr) *dropped = version.dropped;
  // In key order, as the snapshot holds them: what the history counts against.
  const std::vector<domain::CentralRecord> before = version.rows;
  if (!change(version.rows)) return {};
  for (const domain::CentralRecord& row : version.rows) {
    if (cityKeyPart(row.City).empty()) return base::Error::New("xmlrepo: city name is empty");
  }
  // The change may have touched keys: sorted and de-duplicated again as any write is.
  version.rows = dedupTables(std::move(version.rows));
  Change counted = diffRows(before, version.rows);
  counted.operation = std::string(operation);
  return writeLocked(std::move(version), counted, Backup::kTake, /*inKeyOrder=*/true);
}

}  // namespace mirvale::xmlrepo
