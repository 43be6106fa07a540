// What every platform's FsEnv shares (fs_env_posix.cpp, fs_env_win32.cpp).
#include "internal/xmlrepo/fs_env.h"

#include <sys/stat.h>

namespace mirvale::xmlrepo {

bool FileIdentity::regular() const { return S_ISREG(mode); }

base::Error FsEnv::ReadFileWith(
    const std::string& path, const std::function<void(std::size_t, const ByteSource&)>& consume) {
  // When ReadFile fails, consume is never called and the error is returned; otherwise consume gets
  // the whole content's length and a source over it.
  auto bytes = ReadFile(path);
  if (!bytes) return bytes.error();
  std::string_view rest = *bytes;
  consume(rest.size(), SourceOf(rest));
  return {};
}

}  // namespace mirvale::xmlrepo
