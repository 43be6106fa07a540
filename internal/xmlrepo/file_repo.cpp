// FileRepo: reading, the safe rewrite and the four operations of the parameter-file store.
#include "internal/xmlrepo/file_repo.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <utility>

namespace mirvale::xmlrepo {
namespace {

// How many random names a write tries before giving up on creating its temporary file.
constexpr int kMaxTmpTries = 10000;

bool hasErrno(const base::Error& err, int code) {
  const base::SysErrorKind* sys = err.As<base::SysErrorKind>();
  return sys != nullptr && sys->code() == code;
}

base::Error wrap(std::string prefix, const base::Error& cause) {
  prefix.append(cause.message());
  return base::Error::Wrap(std::move(prefix), cause);
}

// The directory that holds `path`: "." for a bare file name, "/" for a file in the root.
std::string dirOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// "<directory>/<last element>.tmp-<n>", or without the directory for a bare file name.
std::string tmpNameFor(const std::string& path, std::uint32_t n) {
  std::size_t slash = path.rfind('/');
  std::size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
  std::string name = path.substr(0, baseStart);
  name.append(path, baseStart).append(".tmp-").append(std::to_string(n));
  return name;
}

}  // namespace

FileRepo::FileRepo(std::string filePath, FsEnv* fsEnv) : path(std::move(filePath)), env(fsEnv) {}

std::shared_ptr<FileRepo> NewFileRepo(std::string path) {
  return NewFileRepo(std::move(path), DefaultFsEnv());
}

std::shared_ptr<FileRepo> NewFileRepo(std::string path, FsEnv* env) {
  return std::make_shared<FileRepo>(std::move(path), env);
}

std::expected<std::vector<xmlTable>, base::Error> FileRepo::readLocked() {
  auto bytes = env->ReadFile(path);
  if (!bytes) {
    // No file yet, or its directory is missing: the store is simply empty.
    if (hasErrno(bytes.error(), ENOENT) || hasErrno(bytes.error(), ENOTDIR)) {
      return std::vector<xmlTable>{};
    }
    return std::unexpected(wrap("xmlrepo: read " + path + ": ", bytes.error()));
  }
  auto rows = readTables(*bytes);
  if (!rows) return std::unexpected(wrap("xmlrepo: parse " + path + ": ", rows.error()));
  return rows;
}

base::Error FileRepo::writeLocked(const std::vector<xmlTable>& rows) {
  auto encoded = writeTables(dedupTables(rows));
  if (!encoded) return wrap("xmlrepo: marshal xml: ", encoded.error());

  std::expected<FileHandle, base::Error> tmp;
  for (int attempt = 0; attempt < kMaxTmpTries; ++attempt) {
    tmp = env->CreateExclusive(tmpNameFor(path, env->RandomU32()), 0600);
    if (tmp || !hasErrno(tmp.error(), EEXIST)) break;
  }
  if (!tmp) return wrap("xmlrepo: create tmp: ", tmp.error());

  // Clean-up results are ignored: the error reported is always that of the failed step.
  if (base::Error err = env->Write(*tmp, *encoded)) {
    (void)env->Close(*tmp);
    (void)env->Remove(tmp->path);
    return wrap("xmlrepo: write tmp: ", err);
  }
  if (base::Error err = env->Sync(*tmp)) {
    (void)env->Close(*tmp);
    (void)env->Remove(tmp->path);
    return wrap("xmlrepo: fsync tmp: ", err);
  }
  if (base::Error err = env->Close(*tmp)) {
    (void)env->Remove(tmp->path);
    return wrap("xmlrepo: close tmp: ", err);
  }
  // The backup is taken only now, once the new content is safe on disk, so it holds the file as
  // it was before this write.
  if (base::Error err = copyAsBackup(path, path + ".bak")) {
    (void)env->Remove(tmp->path);
    return wrap("xmlrepo: backup: ", err);
  }
  if (base::Error err = env->Rename(tmp->path, path)) {
    (void)env->Remove(tmp->path);
    return wrap("xmlrepo: rename tmp -> " + path + ": ", err);
  }
  // Without this flush a crash could bring back the old directory entry after the caller was
  // told the write succeeded. When it fails, the rename has already happened: the new file is in
  // place and readable, but its durability is not assured, so the caller hears of it.
  if (base::Error err = env->SyncDir(dirOf(path))) return wrap("xmlrepo: fsync dir: ", err);
  return {};
}

base::Error FileRepo::copyAsBackup(const std::string& source, const std::string& backup) {
  auto in = env->OpenForRead(source);
  if (!in) {
    if (hasErrno(in.error(), ENOENT)) return {};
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
  auto out = env->OpenForWrite(backup, *perm);
  if (!out) return out.error();

  char buf[64 * 1024];
  for (;;) {
    auto got = env->Read(*in, buf, sizeof buf);
    if (!got) {
      (void)env->Close(*out);
      return got.error();
    }
    if (*got == 0) break;
    if (base::Error err = env->Write(*out, std::string_view(buf, *got))) {
      (void)env->Close(*out);
      return err;
    }
  }
  if (base::Error err = env->Sync(*out)) {
    (void)env->Close(*out);
    return err;
  }
  return env->Close(*out);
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
  return writeLocked({});
}

}  // namespace mirvale::xmlrepo
