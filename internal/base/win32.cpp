/*
 * Converts between the program's UTF-8 and Windows UTF-16 with the two-call pattern (measure, then
 * fill), and turns Windows error codes into the program's Error: the code is mapped to an errno
 * kind, the text comes from PortugueseErrorText when it has one for that errno and from
 * FormatMessageW otherwise, and path errors get an "op path" context.
 */
#include "internal/base/win32.h"

#include "internal/base/os_error_text.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <memory>

namespace mirvale::base {

std::wstring Widen(std::string_view utf8) {
  // A zero length makes MultiByteToWideChar fail and return 0, so empty input returns before the
  // call.
  if (utf8.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view wide) {
  if (wide.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

int ErrnoFromWin32(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return ENOENT;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_FUNCTION: return ENOTSUP;
    case ERROR_TOO_MANY_LINKS: return EMLINK;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_NAME: return EINVAL;
    // Every unlisted code, ERROR_BAD_PIPE among them, lands here.
    default: return EIO;
  }
}

std::string Win32Text(unsigned long code) {
  wchar_t* buf = nullptr;
  // FORMAT_MESSAGE_ALLOCATE_BUFFER makes the system allocate the message and store its address
  // through the buffer argument, hence &buf cast to wchar_t*; that memory must be released with
  // LocalFree.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  if (n == 0 || buf == nullptr) return "Windows error " + std::to_string(code);
  const std::unique_ptr<wchar_t, decltype(&LocalFree)> owned(buf, &LocalFree);
  std::wstring_view text(buf, n);
  // Drops trailing CR, LF, spaces and periods: "Access is denied.\r\n" becomes "Access is denied".
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.remove_suffix(1);
  }
  return Narrow(text);
}

Error Win32Error(unsigned long code) {
  const int errnoValue = ErrnoFromWin32(code);
  // The common errors read as on every platform, in the operator's words; EIO is only the
  // fallback of the mapping, so those keep the system's own text.
  std::string text;
  if (errnoValue != EIO) text = PortugueseErrorText(static_cast<std::errc>(errnoValue));
  // An empty answer for the errc falls back on the system's message, as EIO always does.
  if (text.empty()) text = Win32Text(code);
  return Error::WithKind(std::move(text), std::make_shared<const SysErrorKind>(errnoValue));
}

Error Win32PathError(std::string_view op, std::string_view path, unsigned long code) {
  std::string context;
  context.append(op).append(" ").append(path);
  // The tests expect the message to read "open C:\x: " followed by the text.
  return Error::Wrap(context, Win32Error(code));
}

}  // namespace mirvale::base
