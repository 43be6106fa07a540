// The history of versions beside the parameter file: naming, listing, keeping and bounding.
#include "internal/xmlrepo/history.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <utility>

#include "internal/xmlrepo/format.h"
#include "internal/xmlrepo/side_files.h"
#include "internal/xmlrepo/temp_file.h"

namespace mirvale::xmlrepo {

const base::Error ErrNoSuchVersion = base::Error::New("xmlrepo: no such version");

namespace {

constexpr std::string_view kSuffix = ".xml";

// Any negative count is written as "x", and parseCount reads "x" back as kUnknownCount, so every
// unknown count comes back as -1.
std::string countText(std::int64_t n) { return n < 0 ? "x" : std::to_string(n); }

template <typename T>
std::optional<T> parseNumber(std::string_view text) {
  T value{};
  // A leading digit is required, so "", "+1" and "-7" are refused before from_chars ever sees a
  // sign; a name such as "1_-7_add_1_2_1_0.xml" therefore does not parse.
  if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole field must be consumed ("12a" fails), and a value too large for T gives an error
  // code and nullopt.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> parseCount(std::string_view text) {
  if (text == "x") return kUnknownCount;
  return parseNumber<std::int64_t>(text);
}

// ENOTDIR counts as absent too, as when a part of the path is a plain file.
bool isAbsent(const base::Error& err) {
  const int code = base::ErrnoOf(err);
  return code == ENOENT || code == ENOTDIR;
}

// Only device and inode are compared: a hard link to the parameter file matches it, while a copy
// never does.
bool sameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode;
}

// The versions in the folder, oldest first; the temporary files of copies that stopped writers
// left are removed on the way when `sweep` (only under the writers' lock).
std::expected<std::vector<HistoryVersion>, base::Error> readFolder(FsEnv* env,
                                                                   const std::string& dir,
                                                                   bool sweep) {
  auto names = env->ListDir(dir);
  if (!names) {
    // A folder that does not exist yet is an empty history, not an error.
    if (isAbsent(names.error())) return std::vector<HistoryVersion>{};
    return std::unexpected(names.error());
  }
  std::vector<HistoryVersion> versions;
  for (const std::string& name : *names) {
    // Names containing ".tmp-" are never versions; they are skipped in both modes, and removal
    // errors are ignored.
    if (name.find(".tmp-") != std::string::npos) {
      if (sweep) (void)env->Remove(dir + "/" + name);
      continue;
    }
    // Any other name that does not parse as a version is passed over silently.
    if (auto version = parseVersionFileName(name)) {
      version->file = dir + "/" + name;
      versions.push_back(std::move(*version));
    }
  }
  // Sorting is by numeric id, because as text "10_..." would sort before "9_...".
  std::sort(versions.begin(), versions.end(),
            [](const HistoryVersion& a, const HistoryVersion& b) { return a.id < b.id; });
  return versions;
}

// A flushed copy of the file at `from` named `to`, for file systems without hard links.
base::Error copyVersion(FsEnv* env, const std::string& from, const std::string& to) {
  auto opened = env->OpenForRead(from);
  if (!opened) return opened.error();
  ScopedClose in(env, std::move(*opened));
  return CopyOver(env, in.file(), to);
}

// Drops the oldest versions until the rest fit the limits; the newest always stays.
void prune(FsEnv* env, const std::vector<HistoryVersion>& oldestFirst,
           const HistoryLimits& limits) {
  std::uint64_t bytes = 0;
  std::size_t kept = 0;
  // The walk runs from newest to oldest, adding up sizes.
  for (auto it = oldestFirst.rbegin(); it != oldestFirst.rend(); ++it) {
    auto id = env->Identity(it->file);
    // A file whose identity cannot be read counts as zero bytes.
    const std::uint64_t size = id ? static_cast<std::uint64_t>(id->size) : 0;
    // With kept == 0 the newest fits whatever its size. For example, with maxBytes 100 and sizes
    // 60, 30 and 20 from newest to oldest, 60 is kept, 90 is kept, and 110 exceeds the limit, so
    // the third and all older ones are removed.
    const bool fits = kept < limits.maxVersions && (kept == 0 || bytes + size <= limits.maxBytes);
    if (fits) {
      ++kept;
      bytes += size;
    } else {
      // What stays is a run of the newest: once one is dropped, so are all older ones.
      for (; it != oldestFirst.rend(); ++it) (void)env->Remove(it->file);
      return;
    }
  }
}

}  // namespace

// Fields are joined by '_', so parsing splits on '_' again. For example, id 3, time 7, operation
// "add" and counts 1, 2, 1, 0 give "3_7_add_1_2_1_0.xml".
std::string versionFileName(const HistoryVersion& v) {
  const Change& c = v.change;
  return std::to_string(v.id) + "_" + std::to_string(v.timeMs) + "_" + c.operation + "_" +
         countText(c.rowsBefore) + "_" + countText(c.rowsAfter) + "_" + countText(c.added) + "_" +
         countText(c.removed) + std::string(kSuffix);
}

std::optional<HistoryVersion> parseVersionFileName(std::string_view name) {
  if (!name.ends_with(kSuffix)) return std::nullopt;
  name.remove_suffix(kSuffix.size());
  std::vector<std::string_view> parts;
  // Empty fields are kept, so "1_7__1_2_1_0.xml" still splits into seven parts and is then refused
  // by the operation check.
  for (std::size_t start = 0;;) {
    const std::size_t sep = name.find('_', start);
    parts.push_back(name.substr(start, sep == std::string_view::npos ? sep : sep - start));
    if (sep == std::string_view::npos) break;
    start = sep + 1;
  }
  if (parts.size() != 7) return std::nullopt;
  const std::string_view op = parts[2];
  if (op.empty() || !std::all_of(op.begin(), op.end(),
                                 [](char ch) { return (ch >= 'a' && ch <= 'z') || ch == '-'; })) {
    return std::nullopt;
  }
  auto id = parseNumber<std::uint64_t>(parts[0]);
  auto time = parseNumber<std::int64_t>(parts[1]);
  auto before = parseCount(parts[3]), after = parseCount(parts[4]);
  auto added = parseCount(parts[5]), removed = parseCount(parts[6]);
  // An id of 0 is refused, because ids start at 1.
  if (!id || *id == 0 || !time || !before || !after || !added || !removed) return std::nullopt;
  HistoryVersion v;
  v.id = *id;
  v.timeMs = *time;
  v.change = {std::string(op), *before, *after, *added, *removed};
  return v;
}

Change diffRows(const std::vector<domain::CentralRecord>& before,
                const std::vector<domain::CentralRecord>& after) {
  Change c;
  c.rowsBefore = static_cast<std::int64_t>(before.size());
  c.rowsAfter = static_cast<std::int64_t>(after.size());
  // This is a merge walk over both lists, and it requires each list to be sorted by recordKey with
  // unique keys. For example, before A,C and after B,C',D: A is removed, B is added, C becomes C'
  // (+1 -1), and D is added, giving +3 -2.
  std::size_t i = 0, j = 0;
  while (i < before.size() || j < after.size()) {
    if (j == after.size()) {
      ++c.removed, ++i;
      continue;
    }
    if (i == before.size()) {
      ++c.added, ++j;
      continue;
    }
    const std::string a = recordKey(before[i]), b = recordKey(after[j]);
    if (a < b) {
      ++c.removed, ++i;
    } else if (b < a) {
      ++c.added, ++j;
    } else {
      // A key that is present on both sides but with different contents counts once each way.
      if (!(before[i] == after[j])) ++c.added, ++c.removed;
      ++i, ++j;
    }
  }
  return c;
}

std::expected<std::vector<HistoryVersion>, base::Error> ListVersions(FsEnv* env,
                                                                     const std::string& path) {
  // No sweep happens here, because listing runs without the writers' lock.
  auto versions = readFolder(env, historyDirFor(path), /*sweep=*/false);
  if (!versions) return versions;
  if (!versions->empty()) {
    auto current = env->Identity(path);
    auto newest = env->Identity(versions->back().file);
    // If either identity cannot be read, the newest is kept in the list.
    if (current && newest && sameFile(*current, *newest)) versions->pop_back();
  }
  // The folder is read oldest first; the result is newest first.
  std::reverse(versions->begin(), versions->end());
  return versions;
}

std::expected<std::string, base::Error> KeepVersion(FsEnv* env, const std::string& path,
                                                    const Change& change, std::int64_t timeMs,
                                                    const HistoryLimits& limits, bool extend) {
  // With no history allowed, not even the folder is made.
  if (limits.maxVersions == 0) return std::string();
  auto current = env->Identity(path);
  if (!current) {
    // When there is no file yet, there is nothing to keep, and the result is empty.
    if (isAbsent(current.error())) return std::string();
    return std::unexpected(current.error());
  }
  const std::string dir = historyDirFor(path);
  if (base::Error err = env->MakeDir(dir, 0777); !err) {
    // A new folder's entry is made durable before anything is kept in it.
    if (base::Error synced = env->SyncDir(dirOf(path))) return std::unexpected(synced);
  } else if (base::ErrnoOf(err) != EEXIST) {
    return std::unexpected(err);
  }
  // The sweep is allowed here because this runs under the writers' lock.
  auto versions = readFolder(env, dir, /*sweep=*/true);
  if (!versions) return std::unexpected(versions.error());

  if (!versions->empty()) {
    const HistoryVersion& newest = versions->back();
    if (auto id = env->Identity(newest.file); id && sameFile(*id, *current)) {
      // Kept by a writer that stopped before its rename: the file is still that version, and
      // the change it describes never happened.
      (void)env->Remove(newest.file);
      versions->pop_back();
      // Cleared so that this change starts a version of its own rather than folding into the older
      // version now on top.
      extend = false;
    }
  }
  // Extending happens only onto a newest version of the same operation.
  if (extend && !versions->empty() && versions->back().change.operation == change.operation) {
    HistoryVersion& newest = versions->back();
    HistoryVersion grown = newest;
    // The grown version keeps the id, time and rowsBefore of the newest and takes rowsAfter from
    // this change. For example, an import 1→3 (+2) followed by a batch of +1 becomes 1→4 (+3 -0).
    grown.change.rowsAfter = change.rowsAfter;
    const auto add = [](std::int64_t a, std::int64_t b) {
      return a < 0 || b < 0 ? kUnknownCount : a + b;
    };
    grown.change.added = add(newest.change.added, change.added);
    grown.change.removed = add(newest.change.removed, change.removed);
    grown.file = dir + "/" + versionFileName(grown);
    // Only the name changes, so the file stays the version from before the first batch.
    if (base::Error err = env->Rename(newest.file, grown.file)) return std::unexpected(err);
    if (base::Error err = env->SyncDir(dir)) return std::unexpected(err);
    // No new file was made, so the writer has nothing to remove.
    return std::string();
  }

  HistoryVersion kept;
  // The new id is one past the highest id still in the folder.
  kept.id = versions->empty() ? 1 : versions->back().id + 1;
  kept.timeMs = timeMs;
  kept.change = change;
  kept.file = dir + "/" + versionFileName(kept);
  // A hard link gives the current file a second name; only an error meaning links are unsupported
  // falls back to copying.
  if (base::Error err = env->Link(path, kept.file)) {
    if (!LinksUnsupported(err)) return std::unexpected(err);
    if (base::Error copied = copyVersion(env, path, kept.file)) return std::unexpected(copied);
  }
  versions->push_back(kept);
  // The version just kept is the newest, so prune always keeps it.
  prune(env, *versions, limits);
  if (base::Error err = env->SyncDir(dir)) {
    (void)env->Remove(kept.file);
    return std::unexpected(err);
  }
  return kept.file;
}

}  // namespace mirvale::xmlrepo
