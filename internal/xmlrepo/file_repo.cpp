// FileRepo: reading, the safe rewrite and the four operations of the parameter-file store.
#include "internal/xmlrepo/file_repo.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

#include "internal/xmlrepo/side_files.h"

namespace mirvale::xmlrepo {
namespace {

// How many random names a write tries before giving up on creating a temporary file.
constexpr int kMaxTmpTries = 10000;


// The errors of link(2) on file systems that have no hard links, or none for this file (as
// when another user owns it and the kernel protects hard links).
bool linksUnsupported(const base::Error& err) {
  static const int kCodes[] = {EPERM, EXDEV, ENOTSUP, EOPNOTSUPP, EMLINK, ENOSYS};
  return std::find(std::begin(kCodes), std::end(kCodes), base::ErrnoOf(err)) != std::end(kCodes);
}

// Creates a new temporary file for `target`, drawing another name while the drawn one exists.
std::expected<FileHandle, base::Error> createTemporary(FsEnv* env, const std::string& target,
                                                       mode_t mode) {
  std::expected<FileHandle, base::Error> tmp;
  for (int attempt = 0; attempt < kMaxTmpTries; ++attempt) {
    tmp = env->CreateExclusive(tmpNameFor(target, env->RandomU32()), mode);
    if (tmp || base::ErrnoOf(tmp.error()) != EEXIST) break;
  }
  return tmp;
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
  auto tmp = createTemporary(env, path, exists ? 0600 : 0666);
  if (!tmp) return base::Error::Wrap("xmlrepo: create tmp", tmp.error());

  // Clean-up results are ignored: the error reported is always that of the failed step.
  if (exists) {
    if (base::Error err = env->SetPermissionBits(*tmp, *bits)) {
      (void)env->Close(*tmp);
      (void)env->Remove(tmp->path);
      return base::Error::Wrap("xmlrepo: chmod tmp", err);
    }
  }
  if (base::Error err = env->Write(*tmp, *encoded)) {
    (void)env->Close(*tmp);
    (void)env->Remove(tmp->path);
    return base::Error::Wrap("xmlrepo: write tmp", err);
  }
  if (base::Error err = env->Sync(*tmp)) {
    (void)env->Close(*tmp);
    (void)env->Remove(tmp->path);
    return base::Error::Wrap("xmlrepo: fsync tmp", err);
  }
  if (base::Error err = env->Close(*tmp)) {
    (void)env->Remove(tmp->path);
    return base::Error::Wrap("xmlrepo: close tmp", err);
  }
  // The backup is taken only now, once the new content is safe on disk, so it holds the file as
  // it was before this write.
  if (exists) {
    if (base::Error err = backupLocked()) {
      (void)env->Remove(tmp->path);
      return base::Error::Wrap("xmlrepo: backup", err);
    }
  }
  if (base::Error err = env->Rename(tmp->path, path)) {
    (void)env->Remove(tmp->path);
    return base::Error::Wrap("xmlrepo: rename tmp -> " + path, err);
  }
  // Without this flush a crash could bring back the old directory entry after the caller was
  // told the write succeeded. When it fails, the rename has already happened: the new file is in
  // place and readable, but its durability is not assured, so the caller hears of it.
  if (base::Error err = env->SyncDir(dirOf(path))) return base::Error::Wrap("xmlrepo: fsync dir", err);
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
  for (int attempt = 0; attempt < kMaxTmpTries; ++attempt) {
    link = tmpNameFor(backup, env->RandomU32());
    err = env->Link(path, link);
    if (base::ErrnoOf(err) != EEXIST) break;
  }
  if (err) {
    if (base::ErrnoOf(err) == ENOENT) return {};
    if (linksUnsupported(err)) return copyAsBackup(backup);
    return err;
  }
  if (base::Error renamed = env->Rename(link, backup)) {
    (void)env->Remove(link);
    return renamed;
  }
  // When the backup already was this very file (a writer stopped between its two renames), the
  // rename did nothing and left the second name behind.
  (void)env->Remove(link);
  return {};
}

base::Error FileRepo::copyAsBackup(const std::string& backup) {
  auto in = env->OpenForRead(path);
  if (!in) {
    if (base::ErrnoOf(in.error()) == ENOENT) return {};
    return in.error();
  }
  // `in` is closed on every way out below; its close result does not matter for a reader.
  struct CloseIn {
    FsEnv* env;
    const FileHandle& file;
    ~CloseIn() { (void)env->Close(file); }
  } closeIn{env, *in};

  auto perm = env->PermissionBits(*in);
  if (!perm) return perm.error();
  // The copy goes to a temporary file renamed over the backup once whole: a copy interrupted
  // half-way never takes the backup's place.
  auto out = createTemporary(env, backup, 0600);
  if (!out) return out.error();
  auto fail = [&](const base::Error& err, bool open) {
    if (open) (void)env->Close(*out);
    (void)env->Remove(out->path);
    return err;
  };
  if (base::Error err = env->SetPermissionBits(*out, *perm)) return fail(err, true);
  char buf[64 * 1024];
  for (;;) {
    auto got = env->Read(*in, buf, sizeof buf);
    if (!got) return fail(got.error(), true);
    if (*got == 0) break;
    if (base::Error err = env->Write(*out, std::string_view(buf, *got))) return fail(err, true);
  }
  if (base::Error err = env->Sync(*out)) return fail(err, true);
  if (base::Error err = env->Close(*out)) return fail(err, false);
  if (base::Error err = env->Rename(out->path, backup)) return fail(err, false);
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
