// FileRepo::AddMany: many records in one read-modify-write, so that a batch import rewrites the
// file once per batch instead of once per row; FileRepo::Update, a caller's own change in one.
#include <string>
#include <unordered_map>

#include "internal/xmlrepo/file_repo.h"

namespace mirvale::xmlrepo {

base::Error FileRepo::AddMany(std::span<const domain::CentralRecord> records, Backup backup) {
  if (records.empty()) return {};
  std::lock_guard<std::mutex> lock(mu);
  auto writers = lockWriters();
  if (!writers) return writers.error();
  auto snapshot = snapshotLocked();
  if (!snapshot) return snapshot.error();
  for (const domain::CentralRecord& record : records) {
    if (normalizeCity(record.City).empty()) return base::Error::New("xmlrepo: city name is empty");
  }
  // One row per key already, so each key has at most one position below.
  Version version = takeLocked(std::move(*snapshot));
  std::vector<xmlTable>& rows = version.rows;

  // Key -> positions of its rows, so that each record finds the rows it replaces at once.
  std::unordered_map<std::string, std::vector<std::size_t>> rowsOfKey;
  rowsOfKey.reserve(rows.size() + records.size());
  for (std::size_t i = 0; i < rows.size(); ++i) rowsOfKey[recordKey(rows[i])].push_back(i);

  for (const domain::CentralRecord& record : records) {
    std::vector<std::size_t>& same = rowsOfKey[centralKey(record)];
    if (same.empty()) {
      same.push_back(rows.size());
      rows.push_back(recordToTable(record));
    } else {
      for (std::size_t i : same) rows[i] = recordToTable(record);
    }
  }
  return writeLocked(std::move(version), backup);
}

base::Error FileRepo::Update(
    const std::function<bool(std::vector<domain::CentralRecord>& records)>& change,
    std::vector<DroppedRow>* dropped) {
  std::lock_guard<std::mutex> lock(mu);
  auto writers = lockWriters();
  if (!writers) return writers.error();
  auto snapshot = snapshotLocked();
  if (!snapshot) return snapshot.error();
  Version version = takeLocked(std::move(*snapshot));
  if (dropped != nullptr) *dropped = version.dropped;
  if (!change(version.rows)) return {};
  for (const xmlTable& row : version.rows) {
    if (normalizeCity(row.City).empty()) return base::Error::New("xmlrepo: city name is empty");
  }
  // The change may have touched keys: sorted and de-duplicated again as any write is.
  return writeLocked(std::move(version), Backup::kTake);
}

}  // namespace mirvale::xmlrepo
