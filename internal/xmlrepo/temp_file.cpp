// WriteTempFile: one path from creation to a closed, flushed file, and one clean-up.
#include "internal/xmlrepo/temp_file.h"

#include <algorithm>
#include <cerrno>

#include "internal/xmlrepo/side_files.h"

namespace mirvale::xmlrepo {

// Compares the error's errno with a fixed list of codes; any errno outside that list gives false.
bool LinksUnsupported(const base::Error& err) {
  static const int kCodes[] = {EPERM, EXDEV, ENOTSUP, EOPNOTSUPP, EMLINK, ENOSYS};
  return std::find(std::begin(kCodes), std::end(kCodes), base::ErrnoOf(err)) != std::end(kCodes);
}

std::expected<TempFile, TempFileError> WriteTempFile(
    FsEnv* env, const std::string& target, std::optional<mode_t> bits,
    const std::function<base::Error(const FileHandle& out)>& fill) {
  std::expected<FileHandle, base::Error> created;
  for (int attempt = 0; attempt < kMaxTempNameTries; ++attempt) {
    // Each attempt draws a fresh random number for the name; with `bits` the file starts at 0600
    // and is only widened to `bits` by the chmod below.
    created = env->CreateExclusive(tmpNameFor(target, env->RandomU32()), bits ? 0600 : 0666);
    // Only EEXIST, meaning the name is taken, leads to another draw; after kMaxTempNameTries taken
    // names, the last EEXIST is reported as kCreate.
    if (created || base::ErrnoOf(created.error()) != EEXIST) break;
  }
  if (!created) return std::unexpected(TempFileError{TempStep::kCreate, created.error()});
  // Declared in this order so that a failed write closes the file before removing it.
  TempFile tmp(env, created->path);
  ScopedClose file(env, std::move(*created));

  auto failed = [](TempStep step, base::Error cause) {
    return std::unexpected(TempFileError{step, std::move(cause)});
  };
  if (bits) {
    if (base::Error err = env->SetPermissionBits(file.file(), *bits)) {
      return failed(TempStep::kChmod, err);
    }
  }
  if (base::Error err = fill(file.file())) return failed(TempStep::kWrite, err);
  if (base::Error err = env->Sync(file.file())) return failed(TempStep::kSync, err);
  // Closing here lets a close error be reported as kClose, and it happens before the file is
  // returned.
  if (base::Error err = file.Close()) return failed(TempStep::kClose, err);
  // The returned TempFile still owns the file, so the caller must RenameOver it or the file is
  // removed.
  return tmp;
}

std::expected<TempFile, TempFileError> WriteTempFile(FsEnv* env, const std::string& target,
                                                     std::optional<mode_t> bits,
                                                     std::string_view bytes) {
  return WriteTempFile(env, target, bits,
                       [&](const FileHandle& out) { return env->Write(out, bytes); });
}

base::Error CopyOver(FsEnv* env, const FileHandle& from, const std::string& to) {
  // The copy is created private and then given the source's bits before any byte is written.
  auto bits = env->PermissionBits(from);
  if (!bits) return bits.error();
  auto copy = WriteTempFile(env, to, *bits, [&](const FileHandle& out) -> base::Error {
    char buf[64 * 1024];
    for (;;) {
      auto got = env->Read(from, buf, sizeof buf);
      if (!got) return got.error();
      // A read of zero bytes ends the copy.
      if (*got == 0) return {};
      if (base::Error err = env->Write(out, std::string_view(buf, *got))) return err;
    }
  });
  // Only the cause is passed on; the failed step is dropped.
  if (!copy) return copy.error().cause;
  // If the rename fails, `copy` removes the temporary file when it goes out of scope.
  return copy->RenameOver(to);
}

}  // namespace mirvale::xmlrepo
