// What the Windows side of every seam shares: UTF-8 inside the program, UTF-16 at the system's
// calls, and system errors as the program's errors. Built on Windows only.
//
// A Windows error becomes a SysErrorKind holding the nearest errno value (so callers test for
// ENOENT or EEXIST on every platform alike) with the system's own text, in UTF-8.
#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace mirvale::base {

// UTF-8 to UTF-16 and back; invalid sequences become U+FFFD.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// The errno value closest to a Windows error code (EIO when none fits).
int ErrnoFromWin32(unsigned long code);
// The system's message for the code (FormatMessageW), in UTF-8, without its final line end.
std::string Win32Text(unsigned long code);
// SysError for a Windows error code: Win32Text, kind SysErrorKind(ErrnoFromWin32(code)).
Error Win32Error(unsigned long code);
// "op path: text", like PathError.
Error Win32PathError(std::string_view op, std::string_view path, unsigned long code);

}  // namespace mirvale::base
