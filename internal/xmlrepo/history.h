// The history of versions: every change of the parameter file keeps the version it replaces in
// the folder "<path>.history" beside it, so that any recent version can be brought back, not only
// the one generation of "<path>.bak".
//
// One file per version, named by what the change did, so that a version and its description
// appear together in one step (a link or a rename) and are never seen apart:
//
//     <id>_<time>_<operation>_<rows before>_<rows after>_<added>_<removed>.xml
//
// id counts up from 1 and is never reused while the folder lasts; time is the change's, in
// milliseconds since the epoch; a count the change could not know (the rows of a file that does
// not parse) is "x". The version is the file being replaced, given a second name (a hard link:
// nothing is copied, and a file is only ever replaced whole, never written into), or a flushed
// copy where the file system has no hard links.
//
// The history is bounded by count and by size, the oldest going first: the count keeps a small
// file's history short enough to read, the size keeps a large file's disk use near a few dozen of
// its copies. The newest version is always kept, whatever its size.
//
// Its functions are called under the writers' lock of the parameter file (FileRepo), except
// ListVersions, which only reads names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"
#include "internal/domain/record.h"
#include "internal/xmlrepo/fs_env.h"

namespace mirvale::xmlrepo {

// The operations that change the file, as their versions name them.
inline constexpr std::string_view kOpAdd = "add";
inline constexpr std::string_view kOpRemove = "remove";
inline constexpr std::string_view kOpRemoveAll = "remove-all";
inline constexpr std::string_view kOpImport = "import";
inline constexpr std::string_view kOpCheckFix = "check-fix";
inline constexpr std::string_view kOpRestore = "restore";

// A count that a change could not know.
inline constexpr std::int64_t kUnknownCount = -1;

// What one change did to the file.
struct Change {
  std::string operation = {};  // lower-case letters and '-'
  std::int64_t rowsBefore = kUnknownCount;
  std::int64_t rowsAfter = kUnknownCount;
  std::int64_t added = 0;    // rows that the new version has and the old one had not
  std::int64_t removed = 0;  // rows that the old version had and the new one has not
};

// One kept version: the file as it was before `change`.
struct HistoryVersion {
  std::uint64_t id = 0;
  std::int64_t timeMs = 0;
  Change change;
  std::string file = {};  // the version's path
};

struct HistoryLimits {
  // At most this many versions; 0 keeps no history at all.
  std::size_t maxVersions = 50;
  // At most this many bytes of versions in all (about 30 copies of a 3 MiB file).
  std::uint64_t maxBytes = 100ull << 20;
};

// Asked for a version the history does not hold.
extern const base::Error ErrNoSuchVersion;  // "xmlrepo: no such version"

// "<path>.history".
inline std::string historyDirFor(const std::string& path) { return path + ".history"; }

// The version's file name, and back; nullopt for any name that is not a version's.
std::string versionFileName(const HistoryVersion& version);
std::optional<HistoryVersion> parseVersionFileName(std::string_view name);

// The rows that `after` has and `before` has not, and the reverse; both one row per record key
// in key order, as dedupTables gives them. A row whose key stays but whose fields change
// counts once each way.
Change diffRows(const std::vector<domain::CentralRecord>& before,
                const std::vector<domain::CentralRecord>& after);

// The versions, newest first; none when the folder does not exist. A newest version that is
// still the parameter file itself (a writer stopped before its rename) is left out: it records a
// change that never happened.
std::expected<std::vector<HistoryVersion>, base::Error> ListVersions(FsEnv* env,
                                                                     const std::string& path);

// Keeps the current parameter file as the version that `change`, made at `timeMs`, replaces;
// nothing when there is no file yet. With `extend`, a newest version of the same operation takes
// this change into its counts instead (the later batches of one import: that version, the file
// before the import, undoes all of them). Then drops the oldest versions beyond `limits` and
// flushes the folder. The file itself is never touched. The result is the new version's path
// (empty when none was added), for the writer to remove should its rename fail.
std::expected<std::string, base::Error> KeepVersion(FsEnv* env, const std::string& path,
                                                    const Change& change, std::int64_t timeMs,
                                                    const HistoryLimits& limits,
                                                    bool extend = false);

}  // namespace mirvale::xmlrepo
