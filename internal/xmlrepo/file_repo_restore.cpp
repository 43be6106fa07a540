// FileRepo::Restore: the parameter file and its backup change places, so the last write is
// undone and a second Restore redoes it.
//
// Both new versions are first written whole to temporary files beside their targets and flushed;
// then each is renamed over its place, the parameter file first. A reader therefore always sees a
// whole file and the backup is always a whole version; a crash between the two renames leaves the
// restored parameter file and the old backup (which then hold the same bytes). The version being
// undone then stays in its temporary file until the next write sweeps it away.
#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "internal/xmlrepo/file_repo.h"
#include "internal/xmlrepo/format.h"
#include "internal/xmlrepo/side_files.h"
#include "internal/xmlrepo/temp_file.h"

namespace mirvale::xmlrepo {

const base::Error ErrNoBackup = base::Error::New("xmlrepo: no backup");

namespace {

bool isAbsent(const base::Error& err) {
  const int code = base::ErrnoOf(err);
  return code == ENOENT || code == ENOTDIR;
}

base::Error noBackup(const std::string& backup) {
  return base::Error::WithDetail(ErrNoBackup, backup);
}

// The file's bytes, std::nullopt when it does not exist; a file over `limit` bytes is refused
// before it is read.
std::expected<std::optional<std::string>, base::Error> readIfPresent(FsEnv* env,
                                                                     const std::string& path,
                                                                     std::size_t limit) {
  if (auto id = env->Identity(path); id && static_cast<std::uint64_t>(id->size) > limit) {
    return std::unexpected(base::TooLarge("xmlrepo: restore: read " + path, limit));
  }
  auto bytes = env->ReadFile(path);
  if (bytes) return std::optional<std::string>(std::move(*bytes));
  if (isAbsent(bytes.error())) return std::optional<std::string>();
  return std::unexpected(base::Error::Wrap("xmlrepo: restore: read " + path, bytes.error()));
}

// Restore's error in writing one of its temporary files.
base::Error tmpError(const TempFileError& failed) {
  return base::Error::Wrap(failed.step == TempStep::kCreate ? "xmlrepo: restore: create tmp"
                                                            : "xmlrepo: restore: write tmp",
                           failed.cause);
}

// What putting back a version whose rows are `after` does to the file whose bytes are `current`;
// a current file that does not parse (the reason to restore, perhaps) has unknown counts.
Change restoreChange(const std::optional<std::string>& current,
                     const std::vector<domain::CentralRecord>& after) {
  std::vector<domain::CentralRecord> before;
  if (current) {
    auto rows = readTables(*current);
    if (!rows) {
      return {std::string(kOpRestore), kUnknownCount, static_cast<std::int64_t>(after.size()),
              kUnknownCount, kUnknownCount};
    }
    before = dedupTables(std::move(*rows));
  }
  Change change = diffRows(before, after);
  change.operation = std::string(kOpRestore);
  return change;
}

}  // namespace

base::Error FileRepo::Restore() {
  std::lock_guard<std::mutex> lock(mu_);
  const std::string backup = backupPathFor(path_);
  // Without a backup nothing is touched, not even the writers' lock file.
  if (auto bits = env_->FilePermissionBits(backup); !bits && isAbsent(bits.error())) {
    return noBackup(backup);
  }
  auto writers = lockWriters();
  if (!writers) return writers.error();
  kept_.reset();

  auto previous = readIfPresent(env_, backup, options_.maxFileBytes);
  if (!previous) return previous.error();
  if (!*previous) return noBackup(backup);
  auto parsed = readTables(**previous);
  if (!parsed) return base::Error::Wrap("xmlrepo: restore: parse " + backup, parsed.error());
  auto current = readIfPresent(env_, path_, options_.maxFileBytes);
  if (!current) return current.error();
  const Change change = restoreChange(*current, dedupTables(std::move(*parsed)));

  removeStaleTemporariesLocked();
  // Both keep the bits the parameter file has (the backup's when there is none), as a write
  // leaves them: the file its own, the backup those of the file it copies.
  auto bits = env_->FilePermissionBits(*current ? path_ : backup);
  if (!bits) return base::Error::Wrap("xmlrepo: restore: stat", bits.error());

  // Each temporary file is removed on every way out until it has been renamed into place.
  auto restored = WriteTempFile(env_, path_, *bits, **previous);
  if (!restored) return tmpError(restored.error());
  std::optional<TempFile> undone;
  if (*current) {
    auto written = WriteTempFile(env_, backup, *bits, **current);
    if (!written) return tmpError(written.error());
    undone.emplace(std::move(*written));
  }

  const std::string version = *current ? keepVersionLocked(change, /*extend=*/false) : "";
  if (base::Error err = restored->RenameOver(path_)) {
    if (!version.empty()) (void)env_->Remove(version);
    return base::Error::Wrap("xmlrepo: restore: rename tmp -> " + path_, err);
  }
  // Without a parameter file there is nothing to undo next time: the backup stays as it is.
  if (undone) {
    if (base::Error err = undone->RenameOver(backup)) {
      return base::Error::Wrap("xmlrepo: restore: rename tmp -> " + backup, err);
    }
  }
  if (base::Error err = env_->SyncDir(dirOf(path_))) {
    return base::Error::Wrap("xmlrepo: fsync dir", err);
  }
  return {};
}

}  // namespace mirvale::xmlrepo

namespace mirvale::xmlrepo {

std::expected<std::vector<HistoryVersion>, base::Error> FileRepo::History() {
  auto versions = ListVersions(env_, path_);
  if (!versions) return std::unexpected(base::Error::Wrap("xmlrepo: history", versions.error()));
  return versions;
}

base::Error FileRepo::RestoreVersion(std::uint64_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  auto writers = lockWriters();
  if (!writers) return writers.error();
  auto versions = ListVersions(env_, path_);
  if (!versions) return base::Error::Wrap("xmlrepo: history", versions.error());
  auto version = std::find_if(versions->begin(), versions->end(),
                              [&](const HistoryVersion& v) { return v.id == id; });
  if (version == versions->end()) {
    return base::Error::WithDetail(ErrNoSuchVersion, std::to_string(id));
  }
  auto bytes = env_->ReadFile(version->file);
  if (!bytes) return base::Error::Wrap("xmlrepo: restore: read " + version->file, bytes.error());
  auto parsed = readTables(*bytes);
  if (!parsed) {
    return base::Error::Wrap("xmlrepo: restore: parse " + version->file, parsed.error());
  }
  Change change{.operation = std::string(kOpRestore)};
  if (auto before = currentRecordsLocked()) {
    change = diffRows(*before, dedupTables(std::move(*parsed)));
    change.operation = std::string(kOpRestore);
  } else {
    change.rowsAfter = static_cast<std::int64_t>(dedupTables(std::move(*parsed)).size());
    change.added = change.removed = kUnknownCount;
  }
  // The version's bytes as they were kept, like Restore's.
  return replaceLocked([&](const FileHandle& out) { return env_->Write(out, *bytes); }, change,
                       Backup::kTake);
}

}  // namespace mirvale::xmlrepo
