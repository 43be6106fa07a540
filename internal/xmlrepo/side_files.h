// The names of the files that live beside the parameter file: its backup, its lock file, and the
// temporary files through which a write replaces the file or its backup.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mirvale::xmlrepo {

// The directory that holds `path`: "." for a bare file name, "/" for a file in the root (on
// Windows either separator ends a folder, and C:\x is in C:\).
std::string dirOf(const std::string& path);
// The last element of `path`.
std::string_view baseOf(std::string_view path);

// "<path>.bak": one generation of the parameter file.
inline std::string backupPathFor(const std::string& path) { return path + ".bak"; }
// "<path>.lock": the file the writers' lock is taken on.
inline std::string lockPathFor(const std::string& path) { return path + ".lock"; }

// The temporary file that replaces `target` in one step: "<target>.tmp-<n>" (no leading zeros).
std::string tmpNameFor(const std::string& target, std::uint32_t n);
// True when `name` (a bare file name) is a temporary file of the parameter file whose last
// element is `base`, or of its backup: "<base>.tmp-<digits>" or "<base>.bak.tmp-<digits>".
bool isTemporaryOf(std::string_view name, std::string_view base);

}  // namespace mirvale::xmlrepo
