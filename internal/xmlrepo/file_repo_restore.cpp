// FileRepo::Restore: the parameter file and its backup change places, so the last write is
// undone and a second Restore redoes it.
//
// Both new versions are first written whole to temporary files beside their targets and flushed;
// then each is renamed over its place, the parameter file first. A reader therefore always sees a
// whole file and the backup is always a whole version; a crash between the two renames leaves the
// restored parameter file and the old backup (which then hold the same bytes). The version being
// undone then stays in its temporary file until the next write sweeps it away.
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "internal/xmlrepo/file_repo.h"
#include "internal/xmlrepo/side_files.h"

namespace mirvale::xmlrepo {

const base::Error ErrNoBackup = base::Error::New("xmlrepo: no backup");

namespace {

constexpr int kMaxTmpTries = 10000;


bool isAbsent(const base::Error& err) {
  const int code = base::ErrnoOf(err);
  return code == ENOENT || code == ENOTDIR;
}

base::Error noBackup(const std::string& backup) {
  return base::Error::WithDetail(ErrNoBackup, backup);
}

// The file's bytes, std::nullopt when it does not exist.
std::expected<std::optional<std::string>, base::Error> readIfPresent(FsEnv* env,
                                                                     const std::string& path) {
  auto bytes = env->ReadFile(path);
  if (bytes) return std::optional<std::string>(std::move(*bytes));
  if (isAbsent(bytes.error())) return std::optional<std::string>();
  return std::unexpected(base::Error::Wrap("xmlrepo: restore: read " + path, bytes.error()));
}

// A new temporary file for `target` holding `bytes` with permission bits `bits`, flushed and
// closed; its name. Nothing is left behind on failure.
std::expected<std::string, base::Error> writeTmp(FsEnv* env, const std::string& target,
                                                 std::string_view bytes, mode_t bits) {
  std::expected<FileHandle, base::Error> tmp;
  for (int attempt = 0; attempt < kMaxTmpTries; ++attempt) {
    tmp = env->CreateExclusive(tmpNameFor(target, env->RandomU32()), 0600);
    if (tmp || base::ErrnoOf(tmp.error()) != EEXIST) break;
  }
  if (!tmp) return std::unexpected(base::Error::Wrap("xmlrepo: restore: create tmp", tmp.error()));
  base::Error err = env->SetPermissionBits(*tmp, bits);
  if (!err) err = env->Write(*tmp, bytes);
  if (!err) err = env->Sync(*tmp);
  base::Error closed = env->Close(*tmp);
  if (!err) err = closed;
  if (err) {
    (void)env->Remove(tmp->path);
    return std::unexpected(base::Error::Wrap("xmlrepo: restore: write tmp", err));
  }
  return tmp->path;
}

}  // namespace

base::Error FileRepo::Restore() {
  std::lock_guard<std::mutex> lock(mu);
  const std::string backup = backupPathFor(path);
  // Without a backup nothing is touched, not even the writers' lock file.
  if (auto bits = env->FilePermissionBits(backup); !bits && isAbsent(bits.error())) {
    return noBackup(backup);
  }
  auto writers = lockWriters();
  if (!writers) return writers.error();

  auto previous = readIfPresent(env, backup);
  if (!previous) return previous.error();
  if (!*previous) return noBackup(backup);
  if (auto parsed = readTables(**previous); !parsed) {
    return base::Error::Wrap("xmlrepo: restore: parse " + backup, parsed.error());
  }
  auto current = readIfPresent(env, path);
  if (!current) return current.error();

  removeStaleTemporariesLocked();
  // Both keep the bits the parameter file has (the backup's when there is none), as a write
  // leaves them: the file its own, the backup those of the file it copies.
  auto bits = env->FilePermissionBits(*current ? path : backup);
  if (!bits) return base::Error::Wrap("xmlrepo: restore: stat", bits.error());

  auto restoredTmp = writeTmp(env, path, **previous, *bits);
  if (!restoredTmp) return restoredTmp.error();
  std::optional<std::string> undoneTmp;
  if (*current) {
    auto written = writeTmp(env, backup, **current, *bits);
    if (!written) {
      (void)env->Remove(*restoredTmp);
      return written.error();
    }
    undoneTmp = std::move(*written);
  }

  if (base::Error err = env->Rename(*restoredTmp, path)) {
    (void)env->Remove(*restoredTmp);
    if (undoneTmp) (void)env->Remove(*undoneTmp);
    return base::Error::Wrap("xmlrepo: restore: rename tmp -> " + path, err);
  }
  // Without a parameter file there is nothing to undo next time: the backup stays as it is.
  if (undoneTmp) {
    if (base::Error err = env->Rename(*undoneTmp, backup)) {
      (void)env->Remove(*undoneTmp);
      return base::Error::Wrap("xmlrepo: restore: rename tmp -> " + backup, err);
    }
  }
  if (base::Error err = env->SyncDir(dirOf(path))) return base::Error::Wrap("xmlrepo: fsync dir", err);
  return {};
}

}  // namespace mirvale::xmlrepo
