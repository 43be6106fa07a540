// What every platform shares of open_file.h: its errors.
#include "internal/base/open_file.h"

#include <string>

namespace mirvale::base {

const Error ErrNotRegularFile = Error::New("not a regular file");
const Error ErrSymlinkRefused = Error::New("symbolic link refused");
const Error ErrFileTooLarge = Error::New("file too large");

Error TooLarge(std::string_view context, std::size_t limit) {
  return Error::Wrap(
      context, Error::WithDetail(ErrFileTooLarge, "more than " + std::to_string(limit) + " bytes"));
}

}  // namespace mirvale::base
