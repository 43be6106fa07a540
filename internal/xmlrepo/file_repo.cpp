// FileRepo: reading, the safe rewrite and the four operations of the parameter-file store.
#include "internal/xmlrepo/file_repo.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include "internal/xmlrepo/side_files.h"
#include "internal/xmlrepo/temp_file.h"

namespace mirvale::xmlrepo {
namespace {

// The context of a write's error in writing its temporary file.
std::string_view tmpStepContext(TempStep step) {
  switch (step) {
    case TempStep::kCreate: return "xmlrepo: create tmp";
    case TempStep::kChmod: return "xmlrepo: chmod tmp";
    case TempStep::kWrite: return "xmlrepo: write tmp";
    case TempStep::kSync: return "xmlrepo: fsync tmp";
    case TempStep::kClose: return "xmlrepo: close tmp";
  }
  return "xmlrepo: write tmp";
}

bool isAbsence(const base::Error& err) {
  const int code = base::ErrnoOf(err);
  return code == ENOENT || code == ENOTDIR;
}

// The bits of a lock file that those who may write the parameter file can open for writing
// (the owner always; group and others where the file grants them write), and nobody else.
mode_t lockBitsFor(const std::expected<FileIdentity, base::Error>& file) {
  mode_t bits = 0600;
  if (file && (file->mode & S_IWGRP) != 0) bits |= 0060;
  if (file && (file->mode & S_IWOTH) != 0) bits |= 0006;
  return bits;
}

}  // namespace

FileRepo::FileRepo(std::string filePath, FsEnv* fsEnv, FileRepoOptions opts)
    : path_(std::move(filePath)), env_(fsEnv), options_(opts) {}

std::shared_ptr<FileRepo> NewFileRepo(std::string path) {
  return NewFileRepo(std::move(path), DefaultFsEnv());
}

std::shared_ptr<FileRepo> NewFileRepo(std::string path, FsEnv* env, FileRepoOptions options) {
  return std::make_shared<FileRepo>(std::move(path), env, options);
}

std::expected<FileLock, base::Error> FileRepo::lockWriters() {
  auto lock = FileLock::Acquire(env_, lockPathFor(path_), options_.lockWait,
                                lockBitsFor(env_->Identity(path_)));
  if (!lock) return std::unexpected(base::Error::Wrap("xmlrepo: lock", lock.error()));
  return lock;
}

std::expected<XmlDataSet, base::Error> FileRepo::readLocked() {
  // Parsed as it is read, in the parser's own buffer; never more than the limit, whatever the
  // length said when the file was opened (it may grow while it is read).
  const std::size_t limit = options_.maxFileBytes;
  std::expected<XmlDataSet, base::Error> rows;
  bool tooLarge = false;
  base::Error err = env_->ReadFileWith(path_, [&](std::size_t size, const ByteSource& source) {
    if (size > limit) {
      tooLarge = true;
      return;
    }
    std::size_t left = limit;
    rows = readDataSet(size, [&](char* into, std::size_t room) -> std::size_t {
      if (tooLarge) return 0;
      if (left == 0) {
        char probe;
        tooLarge = source(&probe, 1) != 0;
        return 0;
      }
      const std::size_t n = source(into, std::min(room, left));
      left -= n;
      return n;
    });
  });
  if (tooLarge) {
    return std::unexpected(base::TooLarge("xmlrepo: read " + path_, limit));
  }
  if (err) {
    // No file yet, or its directory is missing: the store is simply empty.
    if (isAbsence(err)) return XmlDataSet{};
    return std::unexpected(base::Error::Wrap("xmlrepo: read " + path_, err));
  }
  if (!rows) return std::unexpected(base::Error::Wrap("xmlrepo: parse " + path_, rows.error()));
  return rows;
}

std::int64_t FileRepo::now() const {
  if (options_.clock) return options_.clock();
  // The clock the kernel stamps files with; the fine clock can run ahead of it within a tick.
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

bool FileRepo::settled(const FileIdentity& id, std::int64_t before) const {
  // Times with no fraction at all come from a file system that stores whole seconds (or two,
  // as FAT does): a later version within that span would carry the same times.
  constexpr std::int64_t kSecond = 1'000'000'000;
  const std::int64_t margin =
      id.modifiedNs % kSecond == 0 && id.changedNs % kSecond == 0 ? 2 * kSecond : 0;
  return id.modifiedNs + margin < before && id.changedNs + margin < before;
}

std::expected<std::shared_ptr<FileRepo::Snapshot>, base::Error> FileRepo::snapshotLocked() {
  // Read before the look at the file: any version written after this reading of the clock has
  // times at or after it, so it differs from a settled version.
  const std::int64_t before = now();
  auto id = env_->Identity(path_);
  if (id && kept_ && kept_->identity.sameVersion(*id)) return kept_;
  kept_.reset();
  auto read = readLocked();
  if (!read) return std::unexpected(read.error());
  auto snapshot = std::make_shared<Snapshot>();
  snapshot->records = dedupTables(std::move(read->Tables), snapshot->dropped);
  snapshot->schema = std::move(read->Schema);
  // Kept only when the bytes read are those of the version looked at: the same identity after
  // the read as before it.
  if (options_.keepVersions && id && settled(*id, before)) {
    if (auto after = env_->Identity(path_); after && after->sameVersion(*id)) {
      snapshot->identity = *id;
      kept_ = snapshot;
    }
  }
  return snapshot;
}

FileRepo::Version FileRepo::takeLocked(std::shared_ptr<Snapshot> snapshot) {
  kept_.reset();
  // Nobody else holds it once it is no longer kept: its rows can be moved.
  if (snapshot.use_count() == 1) {
    return {std::move(snapshot->records), std::move(snapshot->schema),
            std::move(snapshot->dropped)};
  }
  Version version{{}, snapshot->schema, snapshot->dropped};
  version.rows.reserve(snapshot->records.size() + 1);
  version.rows.insert(version.rows.end(), snapshot->records.begin(), snapshot->records.end());
  return version;
}

base::Error FileRepo::writeLocked(Version version, Change change, Backup backup, bool inKeyOrder) {
  // Whatever happens below, the kept version may no longer be the file's.
  kept_.reset();
  std::vector<domain::CentralRecord>& rows = version.rows;
  if (!inKeyOrder) rows = dedupTables(std::move(rows));
  change.rowsAfter = static_cast<std::int64_t>(rows.size());
  // Said before the write: the rows of the file that it leaves out (the backup keeps them).
  if (options_.onDropped) {
    for (const DroppedRow& row : version.dropped) options_.onDropped(row);
  }
  // Encoded as it is written, a piece at a time: the file's bytes are never held whole.
  return replaceLocked(
      [&](const FileHandle& out) {
        return writeTablesTo(rows, version.schema,
                             [&](std::string_view piece) { return env_->Write(out, piece); });
      },
      change, backup);
}

base::Error FileRepo::replaceLocked(const std::function<base::Error(const FileHandle& out)>& fill,
                                    const Change& change, Backup backup) {
  // Whatever happens below, the kept version may no longer be the file's.
  kept_.reset();
  // First, so that the space they hold is free for this write.
  removeStaleTemporariesLocked();

  // The new file keeps the bits the operator gave the file (another user may read it); a first
  // file gets those of any created file, 0666 less the umask, which the kernel applies.
  auto bits = env_->FilePermissionBits(path_);
  const bool exists = bits.has_value();
  if (!exists && base::ErrnoOf(bits.error()) != ENOENT) {
    return base::Error::Wrap("xmlrepo: stat " + path_, bits.error());
  }
  auto tmp = WriteTempFile(env_, path_, exists ? std::optional<mode_t>(*bits) : std::nullopt, fill);
  if (!tmp) return base::Error::Wrap(tmpStepContext(tmp.error().step), tmp.error().cause);
  // Kept before the rename: a writer stopped in between leaves a version that is still the file,
  // which the history recognises and drops, rather than a change with no version to undo it.
  // A failure below leaves the file as it is: the version kept for it would describe a change
  // that never happened.
  std::string version = exists ? keepVersionLocked(change, backup == Backup::kKeep) : "";
  const auto dropVersion = [&] {
    if (!version.empty()) (void)env_->Remove(version);
  };
  // From here until the rename, every way out removes the temporary file and leaves the
  // parameter file as it was. The backup is taken only now, once the new content is safe on
  // disk, so it holds the file as it was before this write.
  if (exists && backup == Backup::kTake) {
    if (base::Error err = backupLocked()) {
      dropVersion();
      return base::Error::Wrap("xmlrepo: backup", err);
    }
  }
  if (base::Error err = tmp->RenameOver(path_)) {
    dropVersion();
    return base::Error::Wrap("xmlrepo: rename tmp -> " + path_, err);
  }
  // Without this flush a crash could bring back the old directory entry after the caller was
  // told the write succeeded. When it fails, the rename has already happened: the new file is in
  // place and readable, but its durability is not assured, so the caller hears of it.
  if (base::Error err = env_->SyncDir(dirOf(path_))) {
    return base::Error::Wrap("xmlrepo: fsync dir", err);
  }
  return {};
}

std::string FileRepo::keepVersionLocked(const Change& change, bool extend) {
  const std::int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
  auto version = KeepVersion(env_, path_, change, ms, options_.history, extend);
  if (version) return *version;
  if (options_.historyFailed) {
    options_.historyFailed(base::Error::Wrap("xmlrepo: history", version.error()));
  }
  return {};
}

std::optional<std::vector<domain::CentralRecord>> FileRepo::currentRecordsLocked() {
  auto snapshot = snapshotLocked();
  if (!snapshot) return std::nullopt;
  return (*snapshot)->records;
}

std::expected<std::string, base::Error> FileRepo::VersionTag() {
  auto id = env_->Identity(path_);
  if (!id) {
    if (isAbsence(id.error())) return std::string();
    return std::unexpected(base::Error::Wrap("xmlrepo: stat " + path_, id.error()));
  }
  return std::to_string(id->device) + ":" + std::to_string(id->inode) + ":" +
         std::to_string(id->size) + ":" + std::to_string(id->modifiedNs) + ":" +
         std::to_string(id->changedNs);
}

base::Error FileRepo::backupLocked() {
  const std::string backup = backupPathFor(path_);
  // A second name for the current file, renamed over the backup: the backup is the previous
  // generation until the rename and this whole file after it, with nothing copied. The rename
  // of the new file over `path` then leaves this inode to the backup alone, so nothing ever
  // writes into a file that the backup shares.
  std::string link;
  base::Error err;
  for (int attempt = 0; attempt < kMaxTempNameTries; ++attempt) {
    link = tmpNameFor(backup, env_->RandomU32());
    err = env_->Link(path_, link);
    if (base::ErrnoOf(err) != EEXIST) break;
  }
  if (err) {
    if (base::ErrnoOf(err) == ENOENT) return {};
    if (LinksUnsupported(err)) return copyAsBackup(backup);
    return err;
  }
  base::Error renamed = env_->Rename(link, backup);
  // The second name stays behind when the rename failed, and also when the backup already was
  // this very file (a writer stopped between its two renames), for then the rename does nothing.
  // Otherwise it is gone and the removal fails harmlessly.
  (void)env_->Remove(link);
  return renamed;
}

base::Error FileRepo::copyAsBackup(const std::string& backup) {
  auto opened = env_->OpenForRead(path_);
  if (!opened) {
    if (base::ErrnoOf(opened.error()) == ENOENT) return {};
    return opened.error();
  }
  // Closed on every way out; a reader's close error does not matter.
  ScopedClose in(env_, std::move(*opened));
  return CopyOver(env_, in.file(), backup);
}

void FileRepo::removeStaleTemporariesLocked() {
  auto names = env_->ListDir(dirOf(path_));
  if (!names) return;
  const std::string_view base = baseOf(path_);
  // Joined as the temporary files are named: relative to the working directory for a bare name.
  const std::string_view prefix = std::string_view(path_).substr(0, path_.size() - base.size());
  for (const std::string& name : *names) {
    if (isTemporaryOf(name, base)) (void)env_->Remove(std::string(prefix) + name);
  }
}

std::expected<bool, base::Error> FileRepo::Any(
    const std::function<bool(const domain::CentralRecord&)>& match) {
  std::lock_guard<std::mutex> lock(mu_);
  auto snapshot = snapshotLocked();
  if (!snapshot) return std::unexpected(snapshot.error());
  const std::vector<domain::CentralRecord>& records = (*snapshot)->records;
  return std::any_of(records.begin(), records.end(), match);
}

std::expected<std::vector<DroppedRow>, base::Error> FileRepo::Dropped() {
  std::lock_guard<std::mutex> lock(mu_);
  auto snapshot = snapshotLocked();
  if (!snapshot) return std::unexpected(snapshot.error());
  return (*snapshot)->dropped;
}

std::expected<std::vector<domain::CentralRecord>, base::Error> FileRepo::List() {
  std::lock_guard<std::mutex> lock(mu_);
  auto snapshot = snapshotLocked();
  if (!snapshot) return std::unexpected(snapshot.error());
  Snapshot& s = **snapshot;
  if (s.byCity.size() != s.records.size()) {
    // Sorted once per version, by position: moving whole records around costs more.
    s.byCity.resize(s.records.size());
    std::iota(s.byCity.begin(), s.byCity.end(), 0u);
    std::sort(s.byCity.begin(), s.byCity.end(), [&](std::uint32_t a, std::uint32_t b) {
      return s.records[a].City < s.records[b].City;
    });
  }
  // A version not kept is nobody else's: its records are put in order where they are, each
  // cycle of the permutation walked once, and handed over whole.
  if (snapshot->use_count() == 1) {
    std::vector<domain::CentralRecord>& records = s.records;
    std::vector<bool> placed(records.size(), false);
    for (std::size_t start = 0; start < records.size(); ++start) {
      if (placed[start]) continue;
      domain::CentralRecord held = std::move(records[start]);
      std::size_t at = start;
      for (std::size_t from = s.byCity[at]; from != start; from = s.byCity[at]) {
        records[at] = std::move(records[from]);
        placed[at] = true;
        at = from;
      }
      records[at] = std::move(held);
      placed[at] = true;
    }
    return std::move(records);
  }
  std::vector<domain::CentralRecord> records;
  records.reserve(s.records.size());
  for (std::uint32_t i : s.byCity) records.push_back(s.records[i]);
  return records;
}

base::Error FileRepo::Add(const domain::CentralRecord& record) {
  std::lock_guard<std::mutex> lock(mu_);
  auto writers = lockWriters();
  if (!writers) return writers.error();
  // The read comes first: an unreadable file is reported even for an empty record. Under the
  // writers' lock, so the version the write builds on cannot change before the rename.
  auto snapshot = snapshotLocked();
  if (!snapshot) return snapshot.error();
  if (cityKeyPart(record.City).empty()) return base::Error::New("xmlrepo: city name is empty");

  Change change{.operation = std::string(kOpAdd)};
  change.rowsBefore = static_cast<std::int64_t>((*snapshot)->records.size());
  Version version = takeLocked(std::move(*snapshot));
  std::vector<domain::CentralRecord>& rows = version.rows;
  const std::string key = recordKey(record);
  if (key.empty()) {
    // No record key (nothing before the first " - "): such a row is never written.
    rows.push_back(record);
    return writeLocked(std::move(version), change);
  }
  // The snapshot holds one row per key, in key order: the record takes its key's place.
  auto at = std::lower_bound(
      rows.begin(), rows.end(), key,
      [](const domain::CentralRecord& row, const std::string& k) { return recordKey(row) < k; });
  domain::CentralRecord row = record;
  if (at != rows.end() && recordKey(*at) == key) {
    if (!(*at == row)) change.added = change.removed = 1;
    *at = std::move(row);
  } else {
    change.added = 1;
    rows.insert(at, std::move(row));
  }
  return writeLocked(std::move(version), change, Backup::kTake, /*inKeyOrder=*/true);
}

std::expected<std::size_t, base::Error> FileRepo::RemoveRows(std::string_view city,
                                                             std::string_view envType) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string wantCity = cityKeyPart(city);
  if (wantCity.empty()) return std::unexpected(base::Error::New("xmlrepo: city name is empty"));
  const std::string wantEnv = envKeyPart(envType);

  // Without a file (or its directory) there is nothing to remove, so no lock to take and no lock
  // file to leave behind. A writer creating the file now comes after this Remove.
  if (auto exists = env_->FilePermissionBits(path_); !exists && isAbsence(exists.error())) return 0;
  auto writers = lockWriters();
  if (!writers) return std::unexpected(writers.error());
  auto snapshot = snapshotLocked();
  if (!snapshot) return std::unexpected(snapshot.error());
  // Rows that de-duplication drops share their key, and so their match, with the row that
  // survives; keyless rows never match a city that normalises to something.
  const auto matches = [&](std::string_view rowCity, std::string_view rowEnv) {
    return cityKeyPart(canonicalPrefix(rowCity)) == wantCity && envKeyPart(rowEnv) == wantEnv;
  };
  const auto& records = (*snapshot)->records;
  if (std::none_of(records.begin(), records.end(),
                   [&](const domain::CentralRecord& r) { return matches(r.City, r.EnvType); })) {
    return 0;
  }
  Change change{.operation = std::string(kOpRemove)};
  change.rowsBefore = static_cast<std::int64_t>(records.size());
  Version version = takeLocked(std::move(*snapshot));
  const std::size_t removed = std::erase_if(version.rows, [&](const domain::CentralRecord& row) {
    return matches(row.City, row.EnvType);
  });
  change.removed = static_cast<std::int64_t>(removed);
  if (base::Error err =
          writeLocked(std::move(version), change, Backup::kTake, /*inKeyOrder=*/true)) {
    return std::unexpected(err);
  }
  return removed;
}

base::Error FileRepo::RemoveMany(std::span<const domain::CentralRecord> records) {
  std::unordered_set<std::string> keys;
  for (const domain::CentralRecord& record : records) {
    // A city that normalises to nothing is the key of no row.
    if (!cityKeyPart(canonicalPrefix(record.City)).empty()) keys.insert(recordKey(record));
  }
  if (keys.empty()) return {};
  std::lock_guard<std::mutex> lock(mu_);
  if (auto exists = env_->FilePermissionBits(path_); !exists && isAbsence(exists.error()))
    return {};
  auto writers = lockWriters();
  if (!writers) return writers.error();
  auto snapshot = snapshotLocked();
  if (!snapshot) return snapshot.error();
  const auto& held = (*snapshot)->records;
  if (std::none_of(held.begin(), held.end(),
                   [&](const domain::CentralRecord& r) { return keys.contains(recordKey(r)); })) {
    return {};
  }
  Change change{.operation = std::string(kOpRemove)};
  change.rowsBefore = static_cast<std::int64_t>(held.size());
  Version version = takeLocked(std::move(*snapshot));
  change.removed =
      static_cast<std::int64_t>(std::erase_if(version.rows, [&](const domain::CentralRecord& row) {
        return keys.contains(recordKey(row));
      }));
  return writeLocked(std::move(version), change, Backup::kTake, /*inKeyOrder=*/true);
}

base::Error FileRepo::RemoveAll() {
  std::lock_guard<std::mutex> lock(mu_);
  auto writers = lockWriters();
  if (!writers) return writers.error();
  Version empty;
  // Counted for the history only: a file that does not parse is replaced all the same.
  Change change{.operation = std::string(kOpRemoveAll)};
  change.removed = kUnknownCount;
  if (auto id = env_->Identity(path_); id) {
    // A FIFO or a device would become the backup, and then hang the next Restore.
    if (!id->regular()) return base::Error::Wrap("xmlrepo: " + path_, ErrNotRegularFile);
    // The file's inline schema stays, so that its empty form still describes the table; a file
    // that does not parse has none to keep and is emptied all the same.
    if (auto snapshot = snapshotLocked(); snapshot) {
      empty.schema = (*snapshot)->schema;
      change.rowsBefore = change.removed = static_cast<std::int64_t>((*snapshot)->records.size());
    }
    const std::string bytes = writeTables({}, empty.schema).value();
    if (static_cast<std::size_t>(id->size) == bytes.size()) {
      if (auto now = env_->ReadFile(path_); now && *now == bytes) return {};
    }
  }
  return writeLocked(std::move(empty), change);
}

}  // namespace mirvale::xmlrepo
