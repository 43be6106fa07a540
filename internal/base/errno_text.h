// The C library's own text for an errno value, safe from any thread (one file per platform:
// errno_text_posix.cpp, errno_text_win32.cpp). ErrnoText (os_error_text.h) gives the operator's
// words first.
#pragma once

#include <string>

namespace mirvale::base {

std::string PlatformErrnoText(int code);

}  // namespace mirvale::base
