// FileRepo::AddMany: many records in one read-modify-write, so that a batch import rewrites the
// file once per batch instead of once per row.
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "internal/xmlrepo/file_repo.h"

namespace mirvale::xmlrepo {

base::Error FileRepo::AddMany(std::span<const domain::CentralRecord> records, Backup backup,
                              std::string_view operation) {
  if (records.empty()) return {};
  std::lock_guard<std::mutex> lock(mu);
  auto writers = lockWriters();
  if (!writers) return writers.error();
  auto snapshot = snapshotLocked();
  if (!snapshot) return snapshot.error();
  for (const domain::CentralRecord& record : records) {
    if (normalizeCity(record.City).empty()) return base::Error::New("xmlrepo: city name is empty");
  }
  Change change{.operation = std::string(operation)};
  change.rowsBefore = static_cast<std::int64_t>((*snapshot)->records.size());
  // One row per key already, so each key has at most one position below.
  Version version = takeLocked(std::move(*snapshot));
  std::vector<xmlTable>& rows = version.rows;

  // Key -> positions of its rows, so that each record finds the rows it replaces at once.
  std::unordered_map<std::string, std::vector<std::size_t>> rowsOfKey;
  rowsOfKey.reserve(rows.size() + records.size());
  for (std::size_t i = 0; i < rows.size(); ++i) rowsOfKey[recordKey(rows[i])].push_back(i);

  const std::size_t firstAdded = rows.size();
  std::unordered_set<std::size_t> replaced;
  for (const domain::CentralRecord& record : records) {
    std::vector<std::size_t>& same = rowsOfKey[centralKey(record)];
    if (same.empty()) {
      same.push_back(rows.size());
      rows.push_back(recordToTable(record));
      ++change.added;
    } else {
      // A row of the file replaced (counted once, however often the batch replaces it again).
      if (same.front() < firstAdded && !(rows[same.front()] == recordToTable(record)) &&
          replaced.insert(same.front()).second) {
        ++change.added, ++change.removed;
      }
      for (std::size_t i : same) rows[i] = recordToTable(record);
    }
  }
  return writeLocked(std::move(version), change, backup);
}

}  // namespace mirvale::xmlrepo
