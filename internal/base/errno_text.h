// The platform's text for an errno value, safe from any thread (the platform file chosen at build
// time: errno_text_posix.cpp, errno_text_win32.cpp).
#pragma once

#include <string>

namespace mirvale::base {

std::string ErrnoText(int code);

}  // namespace mirvale::base
