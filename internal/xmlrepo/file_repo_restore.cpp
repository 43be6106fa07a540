// FileRepo::Restore: the parameter file and its backup change places, so the last write is
// undone and a second Restore redoes it.
//
// Both new versions are first written whole to temporary files beside the target and flushed;
// then each is renamed over its place, the parameter file first. A reader therefore always sees
// a whole file; a crash between the two renames leaves the restored parameter file and the old
// backup (which then holds the same bytes), and the version being undone stays in its temporary
// file.
#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "internal/xmlrepo/file_repo.h"

namespace mirvale::xmlrepo {

const base::Error ErrNoBackup = base::Error::New("xmlrepo: no backup");

namespace {

constexpr int kMaxTmpTries = 10000;

bool isAbsent(const base::Error& err) {
  const base::SysErrorKind* sys = err.As<base::SysErrorKind>();
  return sys != nullptr && (sys->code() == ENOENT || sys->code() == ENOTDIR);
}

base::Error wrap(std::string prefix, const base::Error& cause) {
  prefix.append(cause.message());
  return base::Error::Wrap(std::move(prefix), cause);
}

std::string dirOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The same naming as every other write of the file, so leftovers are recognised alike.
std::string tmpNameFor(const std::string& path, std::uint32_t n) {
  return path + ".tmp-" + std::to_string(n);
}

// The file's bytes, std::nullopt when it does not exist.
std::expected<std::optional<std::string>, base::Error> readIfPresent(FsEnv* env,
                                                                     const std::string& path) {
  auto bytes = env->ReadFile(path);
  if (bytes) return std::optional<std::string>(std::move(*bytes));
  if (isAbsent(bytes.error())) return std::optional<std::string>();
  return std::unexpected(wrap("xmlrepo: restore: read " + path + ": ", bytes.error()));
}

// The low nine permission bits of an existing file.
std::expected<mode_t, base::Error> permissionBitsOf(FsEnv* env, const std::string& path) {
  auto file = env->OpenForRead(path);
  if (!file) return std::unexpected(file.error());
  auto bits = env->PermissionBits(*file);
  (void)env->Close(*file);
  return bits;
}

// A new temporary file beside `path` holding `bytes`, flushed and closed; its name.
std::expected<std::string, base::Error> writeTmp(FsEnv* env, const std::string& path,
                                                 std::string_view bytes, mode_t mode) {
  std::expected<FileHandle, base::Error> tmp;
  for (int attempt = 0; attempt < kMaxTmpTries; ++attempt) {
    tmp = env->CreateExclusive(tmpNameFor(path, env->RandomU32()), mode);
    if (tmp) break;
    const base::SysErrorKind* sys = tmp.error().As<base::SysErrorKind>();
    if (sys == nullptr || sys->code() != EEXIST) break;
  }
  if (!tmp) return std::unexpected(wrap("xmlrepo: restore: create tmp: ", tmp.error()));
  base::Error err = env->Write(*tmp, bytes);
  if (!err) err = env->Sync(*tmp);
  base::Error closeErr = env->Close(*tmp);
  if (!err) err = closeErr;
  if (err) {
    (void)env->Remove(tmp->path);
    return std::unexpected(wrap("xmlrepo: restore: write tmp: ", err));
  }
  return tmp->path;
}

}  // namespace

base::Error FileRepo::Restore() {
  std::lock_guard<std::mutex> lock(mu);
  const std::string bak = path + ".bak";

  auto backup = readIfPresent(env, bak);
  if (!backup) return backup.error();
  if (!*backup) return base::Error::Wrap("xmlrepo: no backup: " + bak, ErrNoBackup);
  if (auto parsed = readTables(**backup); !parsed) {
    return wrap("xmlrepo: restore: parse " + bak + ": ", parsed.error());
  }
  auto current = readIfPresent(env, path);
  if (!current) return current.error();

  // Both files keep the parameter file's permission bits (the backup's when there is none), as
  // a normal write leaves them: the file as it was, the backup as the file it copies.
  auto bits = permissionBitsOf(env, *current ? path : bak);
  if (!bits) return wrap("xmlrepo: restore: ", bits.error());

  auto restoredTmp = writeTmp(env, path, **backup, *bits);
  if (!restoredTmp) return restoredTmp.error();
  std::optional<std::string> undoneTmp;
  if (*current) {
    auto written = writeTmp(env, path, **current, *bits);
    if (!written) {
      (void)env->Remove(*restoredTmp);
      return written.error();
    }
    undoneTmp = std::move(*written);
  }

  if (base::Error err = env->Rename(*restoredTmp, path)) {
    (void)env->Remove(*restoredTmp);
    if (undoneTmp) (void)env->Remove(*undoneTmp);
    return wrap("xmlrepo: restore: rename tmp -> " + path + ": ", err);
  }
  // Without a parameter file there is nothing to undo next time: the backup stays as it is.
  if (undoneTmp) {
    if (base::Error err = env->Rename(*undoneTmp, bak)) {
      (void)env->Remove(*undoneTmp);
      return wrap("xmlrepo: restore: rename tmp -> " + bak + ": ", err);
    }
  }
  if (base::Error err = env->SyncDir(dirOf(path))) return wrap("xmlrepo: fsync dir: ", err);
  return {};
}

}  // namespace mirvale::xmlrepo
