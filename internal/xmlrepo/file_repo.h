// FileRepo: the repository of the parameter file, the one component that reads and writes it.
//
// Every change is one whole read-modify-write under the repository's mutex and the writers' lock
// on "<path>.lock" (FileLock), which every process writing the file takes, so neither the threads
// of one process nor two instances of the program lose each other's changes.
//
// The last parsed version of the file is kept with its identity (FileIdentity: device, inode,
// size, modification and change times to the nanosecond) and reused while a fresh look at the
// file shows the same identity: an unchanged file is parsed once, however often it is listed,
// and an add's save reuses the rows its duplicate check listed when, under the writers' lock,
// nothing changed in between. Any difference, and every write of this repository, drops it, so
// a change by another process is always seen. A version is kept only when its times are older
// than the moment it was looked at (by two seconds on file systems that store whole seconds):
// two writes within one tick of the file system's clock can share size and times, and a
// version written in the tick it was read in could be followed by one that looks the same.
//
// A change rewrites
// the whole file through an exclusively created temporary file beside it ("<path>.tmp-<n>"),
// which gets the parameter file's permission bits and is flushed; then the current file is put
// in place as "<path>.bak" in one step (one generation), then the temporary file is renamed over
// the parameter file and the directory is flushed. A reader therefore sees either the whole
// previous file or the whole new one, the backup is always a whole version (the previous
// generation or the file this write replaces), and a failed write leaves the parameter file
// untouched. Each write first removes the temporary
// files that killed writers left; under the writers' lock none of them is still being written.
//
// List takes no writers' lock: the renames already show it whole versions only.
//
// A rewrite keeps what another program put in the file beside the rows (a row's other columns,
// an inline schema) and leaves out the rows that share a record key with a later row or have
// none; it tells FileRepoOptions::onDropped of each such row first.
//
// A FileRepo is thread-safe and shared by reference (it cannot be copied or moved).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/domain/record.h"
#include "internal/xmlrepo/file_lock.h"
#include "internal/xmlrepo/format.h"
#include "internal/xmlrepo/fs_env.h"
#include "internal/xmlrepo/history.h"
#include "internal/xmlrepo/repo.h"

namespace mirvale::xmlrepo {

// Restore found no backup beside the parameter file.
extern const base::Error ErrNoBackup;  // "xmlrepo: no backup"

// The largest parameter file read: sixty times the largest real one. A larger file (or backup) is
// refused before it is read, "xmlrepo: read <path>: file too large: more than 268435456 bytes"
// (base::TooLarge): reading it would take gigabytes of memory only to fail.
inline constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;

struct FileRepoOptions {
  // How long a change waits for another process's write of the file before it gives up with
  // "xmlrepo: lock: wait <path>.lock: held by another writer for more than <wait>", which wraps
  // ErrLockTimeout. A write takes milliseconds; only a stuck writer holds the lock this long.
  std::chrono::milliseconds lockWait = std::chrono::seconds(5);
  // The wall clock that the file's times are compared with, in nanoseconds since the epoch; the
  // file system's own coarse clock when empty. Tests set it to decide which versions are kept.
  std::function<std::int64_t()> clock = nullptr;
  // Whether the last version read is kept for the next operation. A process that lists the file
  // once and ends gains nothing from it, and List then hands its records over without copying.
  bool keepVersions = true;
  // The largest file read (kMaxFileBytes); tests set less.
  std::size_t maxFileBytes = kMaxFileBytes;
  // Told, before a write, of each row of the file that the write leaves out (DroppedRow), in
  // file order, on the writing thread under the repository's lock. Such rows come from other
  // programs: this one never writes them.
  std::function<void(const DroppedRow&)> onDropped = nullptr;
  // The bounds of the history of versions; maxVersions 0 keeps none.
  HistoryLimits history = {};
  // Told, on the writer's thread, of a version that could not be kept (the change went ahead).
  std::function<void(const base::Error&)> historyFailed = nullptr;
};

class FileRepo final : public Repo {
 public:
  // Prefer NewFileRepo. `env` must outlive the repository. No file is touched.
  FileRepo(std::string path, FsEnv* env, FileRepoOptions options = {});
  FileRepo(const FileRepo&) = delete;
  FileRepo& operator=(const FileRepo&) = delete;

  // Replaces the rows of the record's key by the record (or appends it) and rewrites the file.
  // "xmlrepo: city name is empty" when the whole City normalises to nothing.
  base::Error Add(const domain::CentralRecord& record) override;
  // Looks at the records of the current version where they are: nothing is copied or sorted,
  // and an Add that follows on an unchanged file reuses them.
  std::expected<bool, base::Error> Any(
      const std::function<bool(const domain::CentralRecord&)>& match) override;
  // The records, one per record key, sorted by City (order of equal City texts undefined).
  // A missing or blank file gives an empty list.
  std::expected<std::vector<domain::CentralRecord>, base::Error> List() override;
  // Removes every row whose canonical city prefix and environment match; `city` is a bare city
  // name. Writes nothing (and returns no error) when nothing matches or the file's directory is
  // missing. Gives the number of records removed (one per record key).
  std::expected<std::size_t, base::Error> RemoveRows(std::string_view city,
                                                     std::string_view envType) override;
  // Rewrites the file as the empty dataset, keeping the file's inline schema (an unparsable file
  // is emptied too, without one; its bytes go to the backup). A file that already holds exactly
  // the empty dataset this writes is left as it is, and so is its backup: a second RemoveAll
  // must not turn the backup into a copy of the emptied file.
  base::Error RemoveAll() override;

  // The rows of the current file that the next write leaves out, in file order; none for a
  // missing file. The errors of List.
  std::expected<std::vector<DroppedRow>, base::Error> Dropped();

  // The path given at construction. Takes no lock: it never changes.
  const std::string& Path() const override { return path_; }
  // The file's identity (device, inode, size, times to the nanosecond) as one text: one stat.
  std::expected<std::string, base::Error> VersionTag() override;

  // Batches and undo, for the command line (file_repo_batch.cpp, file_repo_restore.cpp).

  // What a write does with the backup: put the file it replaces in place as the backup (as every
  // write does), or keep the backup as it is, so that an import written in several batches is
  // undone whole by one Restore (its first batch takes the backup, the later ones keep it).
  enum class Backup { kTake, kKeep };

  // Stores every record as Add does, in order (a later record replaces an earlier one of the
  // same key), with one rewrite of the file; no write at all for an empty list. When any
  // record's whole City normalises to nothing: "xmlrepo: city name is empty", nothing written.
  // `operation` names the change in the history (kOpImport, kOpCheckFix); a batch that keeps the
  // backup also adds itself to the newest version of the same operation.
  base::Error AddMany(std::span<const domain::CentralRecord> records, Backup backup = Backup::kTake,
                      std::string_view operation = kOpImport);
  // One read-modify-write under the repository's mutex and the writers' lock, for a change that
  // must be decided on the very version it replaces (another writer's remove in between would
  // otherwise be undone): `change` gets the file's records, one per record key in key order, and
  // changes them in place; it returns whether it changed any. Then they are written in one
  // rewrite with a backup, or nothing is written when it returns false. `change` runs under the
  // locks and must not call this repository. Errors: those of reading and writing, and "xmlrepo:
  // city name is empty" (nothing written) when a City it left normalises to nothing. `dropped`,
  // when given, gets the rows of that version that a write leaves out (as Dropped), whether or
  // not `change` writes. `operation` names the change in the history.
  base::Error Update(const std::function<bool(std::vector<domain::CentralRecord>& records)>& change,
                     std::vector<DroppedRow>* dropped = nullptr,
                     std::string_view operation = kOpCheckFix);
  // Removes, in one rewrite of the file, the rows of each record's key (its City's city part and
  // its EnvType), as Remove does for one; no write at all when no row has any of those keys.
  base::Error RemoveMany(std::span<const domain::CentralRecord> records);
  // Undoes the last write: the backup becomes the parameter file and the parameter file becomes
  // the backup, so a second Restore redoes it; the bytes move unchanged. Without a backup the
  // error wraps ErrNoBackup. A backup that does not parse is refused and nothing changes.
  base::Error Restore();

  // The history of versions, newest first (history.h).
  std::expected<std::vector<HistoryVersion>, base::Error> History() override;
  // Puts the version `id` of the history back as the parameter file, bytes unchanged; itself a
  // change, so the file it replaces is kept in the history and as the backup. An id the history
  // does not hold wraps ErrNoSuchVersion; a version that does not parse is refused.
  base::Error RestoreVersion(std::uint64_t id) override;

 private:
  // One parsed version of the file: its records, one per record key in key order (what
  // dedupTables gives), and, once a listing asked for it, their positions in City order.
  struct Snapshot {
    FileIdentity identity;
    std::vector<domain::CentralRecord> records;
    std::vector<std::uint32_t> byCity;
    InlineSchema schema;
    std::vector<DroppedRow> dropped;  // the file's rows that records leaves out
  };
  // What a write builds on: the rows to write, and what the version read had beside them.
  struct Version {
    std::vector<domain::CentralRecord> rows;
    InlineSchema schema;
    std::vector<DroppedRow> dropped;
  };

  // The writers' lock, on a lock file writable by exactly the classes that may write the
  // parameter file; errors come prefixed "xmlrepo: lock: ".
  std::expected<FileLock, base::Error> lockWriters();
  // The file's rows in document order and its schema; nothing when the file or its directory is
  // missing.
  std::expected<XmlDataSet, base::Error> readLocked();
  // The file's current version: the kept one while the file's identity is unchanged, else read
  // afresh (and kept when its identity is settled).
  std::expected<std::shared_ptr<Snapshot>, base::Error> snapshotLocked();
  // The snapshot's records as rows to change and write, with its schema and dropped rows; the
  // snapshot is no longer kept, since the write that follows replaces that version.
  Version takeLocked(std::shared_ptr<Snapshot> snapshot);
  // True when a version whose identity is `id`, looked at after the clock read `before`, can be
  // told from every later version by its identity alone.
  bool settled(const FileIdentity& id, std::int64_t before) const;
  std::int64_t now() const;
  // Writes the version's rows (and schema) as the new file: de-duplicated and sorted here,
  // unless `inKeyOrder` says they already are one per record key in key order (a version's
  // records, changed in place). Reports the version's dropped rows first.
  // `change` says what this write does, for the history (its rowsAfter is counted here).
  base::Error writeLocked(Version version, Change change, Backup backup = Backup::kTake,
                          bool inKeyOrder = false);
  // Replaces the file by what `fill` writes into a temporary file: the history, the backup, the
  // rename and the directory's flush, in that order.
  base::Error replaceLocked(const std::function<base::Error(const FileHandle& out)>& fill,
                            const Change& change, Backup backup);
  // Keeps the current file in the history; a failure only goes to historyFailed. The result is
  // the new version's path, empty when none was kept.
  std::string keepVersionLocked(const Change& change, bool extend);
  // The rows of the current file as a change's "before", when it can be read.
  std::optional<std::vector<domain::CentralRecord>> currentRecordsLocked();
  // Puts the current file in place as the backup in one step: a hard link renamed over it, or,
  // where the file system has no hard links, copyAsBackup. A missing file is no error (and leaves
  // an existing backup alone); other errors come back without a prefix.
  base::Error backupLocked();
  // The same through a flushed copy with the file's permission bits, renamed over the backup.
  base::Error copyAsBackup(const std::string& backup);
  // Removes the temporary files of the file and of its backup that stopped writers left. Best
  // effort: what cannot be listed or removed stays for a later write.
  void removeStaleTemporariesLocked();

  const std::string path_;
  FsEnv* const env_;
  const FileRepoOptions options_;
  // Held over each whole operation, before the writers' lock; not re-entrant, so operations
  // never call each other.
  std::mutex mu_;
  // The last version read, while it may still be the file's; guarded by mu.
  std::shared_ptr<Snapshot> kept_;
};

// A repository on `path` over the operating system's file system.
std::shared_ptr<FileRepo> NewFileRepo(std::string path);
// The same over another environment (tests, benchmarks); `env` must outlive the repository.
std::shared_ptr<FileRepo> NewFileRepo(std::string path, FsEnv* env, FileRepoOptions options = {});

}  // namespace mirvale::xmlrepo
