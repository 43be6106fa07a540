// Temporary files through which the parameter file and its backup are replaced in one rename:
// created beside their target under a fresh name, written whole, flushed and closed by one call,
// and removed on every way out until they have taken their place.
#pragma once

#include <sys/types.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "internal/base/error.h"
#include "internal/xmlrepo/fs_env.h"

namespace mirvale::xmlrepo {

// The errors of link(2) on file systems that have no hard links, or none for this file (as when
// another user owns it and the kernel protects hard links): a copy has to do instead.
bool LinksUnsupported(const base::Error& err);

// How many random names are drawn for one temporary file (or second name) before giving up.
inline constexpr int kMaxTempNameTries = 10000;

// A written temporary file, removed when this goes out of scope unless RenameOver has put it in
// its target's place. Movable, not copyable.
class TempFile {
 public:
  TempFile(FsEnv* env, std::string path) : env_(env), path_(std::move(path)) {}
  TempFile(TempFile&& other) noexcept
      : env_(other.env_),
        path_(std::move(other.path_)),
        owned_(std::exchange(other.owned_, false)) {}
  TempFile& operator=(TempFile&&) = delete;
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    // The error reported is that of the failed step; a name left behind goes with the next
    // write's sweep.
    if (owned_) (void)env_->Remove(path_);
  }

  const std::string& path() const { return path_; }
  // Renames the file over `target`, which it then is: nothing is left to remove. On failure the
  // file stays this object's, removed with it.
  base::Error RenameOver(const std::string& target) {
    if (base::Error err = env_->Rename(path_, target)) return err;
    owned_ = false;
    return {};
  }

 private:
  FsEnv* env_;
  std::string path_;
  bool owned_ = true;
};

// The step of WriteTempFile that failed, so that each caller can word the error its own way.
enum class TempStep { kCreate, kChmod, kWrite, kSync, kClose };
struct TempFileError {
  TempStep step;
  base::Error cause;
};

// Writes a new temporary file for `target` ("<target>.tmp-<n>", another n drawn while the name
// exists): created private and given `bits` exactly before anything is written, or without
// `bits` created with the bits of any new file (0666 less the umask); filled by `fill`, which
// writes the content to the open file; flushed to stable storage and closed. The file is always
// closed, and the close's error counts when nothing failed before it. On failure the file is
// removed (a removal that fails leaves it to the next write's sweep).
std::expected<TempFile, TempFileError> WriteTempFile(
    FsEnv* env, const std::string& target, std::optional<mode_t> bits,
    const std::function<base::Error(const FileHandle& out)>& fill);
// The same with `bytes` as the content.
std::expected<TempFile, TempFileError> WriteTempFile(FsEnv* env, const std::string& target,
                                                     std::optional<mode_t> bits,
                                                     std::string_view bytes);

// A flushed copy of the open file `from`, with its permission bits, renamed over `to` once whole:
// a copy interrupted half-way never takes the place of `to`.
base::Error CopyOver(FsEnv* env, const FileHandle& from, const std::string& to);

}  // namespace mirvale::xmlrepo
