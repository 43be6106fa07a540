/*
 * Reads every byte of a named file, or of standard input for "-", and refuses input larger than a
 * byte limit. The descriptor is checked with fstat first: a directory fails at once, and a regular
 * file over the limit fails before any read. The rest is read in 64 KiB chunks, with the limit
 * checked again as bytes arrive, which covers pipes whose size is unknown. Failures come back as
 * text rather than codes.
 */
#include "desktop/cli/import_source.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "internal/base/os_error_text.h"
#include "internal/base/read_file.h"

namespace mirvale::cli {
namespace {

// The limit is shown in MiB only when it is a whole number of them: 16 << 20 gives "16 MiB", while
// 100 gives "100 bytes".
std::string tooLarge(std::size_t limit) {
  const std::string size = limit % (std::size_t{1} << 20) == 0
                               ? std::to_string(limit >> 20) + " MiB"
                               : std::to_string(limit) + " bytes";
  return "maior que " + size + "; divida o arquivo";
}

}  // namespace

std::expected<std::string, std::string> ReadImportSource(const std::string& source,
                                                         std::size_t limit) {
  const bool standardInput = source == "-";
  int fd = STDIN_FILENO;
  if (!standardInput) {
    auto opened = base::OpenToRead(source);
    if (!opened) return std::unexpected(base::ErrnoText(base::ErrnoOf(opened.error())));
    fd = *opened;
  }
  // Closes only a descriptor this function opened; standard input is left open for the caller.
  struct Closer {
    int fd;
    bool own;
    ~Closer() {
      if (own) ::close(fd);
    }
  } closer{fd, !standardInput};

  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::unexpected(base::ErrnoText(errno));
  // fstat succeeds on a directory, so a directory is refused here with the EISDIR text.
  if (S_ISDIR(st.st_mode)) return std::unexpected(base::ErrnoText(EISDIR));
  // Only a regular file's st_size is its length; a pipe's or terminal's says nothing, so those
  // rely on the check inside the loop.
  if (S_ISREG(st.st_mode) && static_cast<std::size_t>(st.st_size) > limit) {
    return std::unexpected(tooLarge(limit));
  }
  std::string bytes;
  if (S_ISREG(st.st_mode)) bytes.reserve(static_cast<std::size_t>(st.st_size));
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      // A read cut short by a signal is retried rather than reported.
      if (errno == EINTR) continue;
      return std::unexpected(base::ErrnoText(errno));
    }
    if (n == 0) break;
    // Checked before appending, so the string never grows past the limit; input of exactly `limit`
    // bytes is accepted.
    if (bytes.size() + static_cast<std::size_t>(n) > limit) return std::unexpected(tooLarge(limit));
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  return bytes;
}

}  // namespace mirvale::cli
