// FileRepo: reading, the safe rewrite and the four operations of the parameter-file store.
#include "internal/xmlrepo/file_repo.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "internal/xmlrepo/side_files.h"
#include "internal/xmlrepo/temp_file.h"

namespace mirvale::xmlrepo {
namespace {

// The errors of link(2) on file systems that have no hard links, or none for this file (as
// when another user owns it and the kernel protects hard links).
bool linksUnsupported(const base::Error& err) {
  static const int kCodes[] = {EPERM, EXDEV, ENOTSUP, EOPNOTSUPP, EMLINK, ENOSYS};
  return std::find(std::begin(kCodes), std::end(kCodes), base::ErrnoOf(err)) != std::end(kCodes);
}

// The context of a write's error in writing its temporary file.
std::string_view tmpStepContext(TempStep step) {
  switch (step) {
    case TempStep::kCreate:
      return "xmlrepo: create tmp";
    case TempStep::kChmod:
      return "xmlrepo: chmod tmp";
    case TempStep::kWrite:
      return "xmlrepo: write tmp";
    case TempStep::kSync:
      return "xmlrepo: fsync tmp";
    case TempStep::kClose:
      return "xmlrepo: close tmp";
  }
  return "xmlrepo: write tmp";
}

}  // namespace

FileRepo::FileRepo(std::string filePath, FsEnv* fsEnv, FileRepoOptions opts)
    : path(std::move(filePath)), env(fsEnv), options(opts) {}

std::shared_ptr<FileRepo> NewFileRepo(std::string path) {
  return NewFileRepo(std::move(path), DefaultFsEnv());
}

std::shared_ptr<FileRepo> NewFileRepo(std::string path, FsEnv* env, FileRepoOptions options) {
  return std::make_shared<FileRepo>(std::move(path), env, options);
}

std::expected<FileLock, base::Error> FileRepo::lockWriters() {
  auto lock = FileLock::Acquire(env, lockPathFor(path), options.lockWait);
  if (!lock) return std::unexpected(base::Error::Wrap("xmlrepo: lock", lock.error()));
  return lock;
}

std::expected<std::vector<xmlTable>, base::Error> FileRepo::readLocked() {
  auto bytes = env->ReadFile(path);
  if (!bytes) {
    // No file yet, or its directory is missing: the store is simply empty.
    const int code = base::ErrnoOf(bytes.error());
    if (code == ENOENT || code == ENOTDIR) return std::vector<xmlTable>{};
    return std::unexpected(base::Error::Wrap("xmlrepo: read " + path, bytes.error()));
  }
  auto rows = readTables(*bytes);
  if (!rows) return std::unexpected(base::Error::Wrap("xmlrepo: parse " + path, rows.error()));
  return rows;
}

base::Error FileRepo::writeLocked(const std::vector<xmlTable>& rows) {
  auto encoded = writeTables(dedupTables(rows));
  if (!encoded) return base::Error::Wrap("xmlrepo: marshal xml", encoded.error());

  // First, so that the space they hold is free for this write.
  removeStaleTemporariesLocked();

  // The new file keeps the bits the operator gave the file (another user may read it); a first
  // file gets those of any created file, 0666 less the umask, which the kernel applies.
  auto bits = env->FilePermissionBits(path);
  const bool exists = bits.has_value();
  if (!exists && base::ErrnoOf(bits.error()) != ENOENT) {
    return base::Error::Wrap("xmlrepo: stat " + path, bits.error());
  }
  auto tmp = WriteTempFile(env, path, exists ? std::optional<mode_t>(*bits) : std::nullopt,
                           *encoded);
  if (!tmp) return base::Error::Wrap(tmpStepContext(tmp.error().step), tmp.error().cause);
  // From here until the rename, every way out removes the temporary file and leaves the
  // parameter file as it was. The backup is taken only now, once the new content is safe on
  // disk, so it holds the file as it was before this write.
  if (exists) {
    if (base::Error err = backupLocked()) return base::Error::Wrap("xmlrepo: backup", err);
  }
  if (base::Error err = env->Rename(tmp->path(), path)) {
    return base::Error::Wrap("xmlrepo: rename tmp -> " + path, err);
  }
  tmp->Keep();
  // Without this flush a crash could bring back the old directory entry after the caller was
  // told the write succeeded. When it fails, the rename has already happened: the new file is in
  // place and readable, but its durability is not assured, so the caller hears of it.
  if (base::Error err = env->SyncDir(dirOf(path))) {
    return base::Error::Wrap("xmlrepo: fsync dir", err);
  }
  return {};
}

base::Error FileRepo::backupLocked() {
  const std::string backup = backupPathFor(path);
  // A second name for the current file, renamed over the backup: the backup is the previous
  // generation until the rename and this whole file after it, with nothing copied. The rename
  // of the new file over `path` then leaves this inode to the backup alone, so nothing ever
  // writes into a file that the backup shares.
  std::string link;
  base::Error err;
  for (int attempt = 0; attempt < kMaxTempNameTries; ++attempt) {
    link = tmpNameFor(backup, env->RandomU32());
    err = env->Link(path, link);
    if (base::ErrnoOf(err) != EEXIST) break;
  }
  if (err) {
    if (base::ErrnoOf(err) == ENOENT) return {};
    if (linksUnsupported(err)) return copyAsBackup(backup);
    return err;
  }
  base::Error renamed = env->Rename(link, backup);
  // The second name stays behind when the rename failed, and also when the backup already was
  // this very file (a writer stopped between its two renames), for then the rename does nothing.
  // Otherwise it is gone and the removal fails harmlessly.
  (void)env->Remove(link);
  return renamed;
}

base::Error FileRepo::copyAsBackup(const std::string& backup) {
  auto opened = env->OpenForRead(path);
  if (!opened) {
    if (base::ErrnoOf(opened.error()) == ENOENT) return {};
    return opened.error();
  }
  // Closed on every way out; a reader's close error does not matter.
  ScopedClose in(env, std::move(*opened));
  auto perm = env->PermissionBits(in.file());
  if (!perm) return perm.error();
  // The copy goes to a temporary file renamed over the backup once whole: a copy interrupted
  // half-way never takes the backup's place.
  auto copy = WriteTempFile(env, backup, *perm, [&](const FileHandle& out) -> base::Error {
    char buf[64 * 1024];
    for (;;) {
      auto got = env->Read(in.file(), buf, sizeof buf);
      if (!got) return got.error();
      if (*got == 0) return {};
      if (base::Error err = env->Write(out, std::string_view(buf, *got))) return err;
    }
  });
  if (!copy) return copy.error().cause;
  if (base::Error err = env->Rename(copy->path(), backup)) return err;
  copy->Keep();
  return {};
}

void FileRepo::removeStaleTemporariesLocked() {
  auto names = env->ListDir(dirOf(path));
  if (!names) return;
  const std::string_view base = baseOf(path);
  // Joined as the temporary files are named: relative to the working directory for a bare name.
  const std::string_view prefix = std::string_view(path).substr(0, path.size() - base.size());
  for (const std::string& name : *names) {
    if (isTemporaryOf(name, base)) (void)env->Remove(std::string(prefix) + name);
  }
}

std::expected<std::vector<domain::CentralRecord>, base::Error> FileRepo::List() {
  std::lock_guard<std::mutex> lock(mu);
  auto rows = readLocked();
  if (!rows) return std::unexpected(rows.error());
  std::vector<domain::CentralRecord> records = tablesToRecords(*rows);
  std::sort(records.begin(), records.end(),
            [](const domain::CentralRecord& a, const domain::CentralRecord& b) {
              return a.City < b.City;
            });
  return records;
}

base::Error FileRepo::Add(const domain::CentralRecord& record) {
  std::lock_guard<std::mutex> lock(mu);
  auto writers = lockWriters();
  if (!writers) return writers.error();
  // The read comes first: an unreadable file is reported even for an empty record.
  auto rows = readLocked();
  if (!rows) return rows.error();
  if (normalizeCity(record.City).empty()) return base::Error::New("xmlrepo: city name is empty");

  const std::string key = centralKey(record);
  bool replaced = false;
  for (xmlTable& row : *rows) {
    if (recordKey(row) == key) {
      row = recordToTable(record);
      replaced = true;
    }
  }
  if (!replaced) rows->push_back(recordToTable(record));
  return writeLocked(*rows);
}

base::Error FileRepo::Remove(std::string_view city, std::string_view envType) {
  std::lock_guard<std::mutex> lock(mu);
  const std::string wantCity = normalizeCity(city);
  if (wantCity.empty()) return base::Error::New("xmlrepo: city name is empty");
  const std::string wantEnv = envKeyPart(envType);

  // Without a file (or its directory) there is nothing to remove, so no lock to take and no lock
  // file to leave behind. A writer creating the file now comes after this Remove.
  if (auto exists = env->FilePermissionBits(path); !exists) {
    const int code = base::ErrnoOf(exists.error());
    if (code == ENOENT || code == ENOTDIR) return {};
  }
  auto writers = lockWriters();
  if (!writers) return writers.error();
  auto rows = readLocked();
  if (!rows) return rows.error();
  std::vector<xmlTable> kept;
  kept.reserve(rows->size());
  bool matched = false;
  for (xmlTable& row : *rows) {
    if (normalizeCity(canonicalPrefix(row.City)) == wantCity &&
        envKeyPart(row.EnvType) == wantEnv) {
      matched = true;
    } else {
      kept.push_back(std::move(row));
    }
  }
  if (!matched) return {};
  return writeLocked(kept);
}

base::Error FileRepo::RemoveAll() {
  std::lock_guard<std::mutex> lock(mu);
  auto writers = lockWriters();
  if (!writers) return writers.error();
  return writeLocked({});
}

}  // namespace mirvale::xmlrepo
