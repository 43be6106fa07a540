#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <string>

#include "desktop/shell/socket_io.h"
#include "internal/base/win32.h"

namespace mirvale::shell::sockio {
namespace {

socket_t socketOf(std::intptr_t handle) { return static_cast<socket_t>(handle); }

int clampSize(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

Io result(int n) {
  if (n != SOCKET_ERROR) return {Io::kDone, static_cast<std::size_t>(n)};
  if (WSAGetLastError() == WSAEWOULDBLOCK) return {Io::kWouldBlock, 0};
  return {Io::kFailed, 0};
}

}  // namespace

base::Error Startup() {
  static const int code = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data);
  }();
  if (code == 0) return {};
  return base::Error::Wrap("shell: starting Winsock", base::Win32Error(static_cast<DWORD>(code)));
}

void ClearLastError() { WSASetLastError(0); }

base::Error LastError(std::string_view context) {
  const int code = WSAGetLastError();
  if (code == 0) return base::Error::New(std::string(context));
  return base::Error::Wrap(context, base::Win32Error(static_cast<DWORD>(code)));
}

// Windows has no event descriptor that WSAPoll can watch: a UDP socket on loopback connected to
// itself is one. It accepts datagrams from its own address only, and the one Raise sends is never
// read, so it stays readable.
Wakeup::Wakeup() {
  if (err_ = Startup(); err_) return;
  const socket_t sock =
      WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
  if (sock == INVALID_SOCKET) {
    err_ = LastError("shell: creating the server's stop event");
    return;
  }
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int len = sizeof addr;
  if (bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockname(sock, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      connect(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
    err_ = LastError("shell: creating the server's stop event");
    closesocket(sock);
    return;
  }
  handle_ = static_cast<std::intptr_t>(sock);
}

Wakeup::~Wakeup() {
  if (handle_ != -1) closesocket(socketOf(handle_));
}

void Wakeup::Raise() const {
  const char one = 1;
  send(socketOf(handle_), &one, 1, 0);
}

Ready Wait(socket_t sock, bool write, const Wakeup& wake, int ms) {
  WSAPOLLFD fds[2] = {{sock, static_cast<short>(write ? POLLWRNORM : POLLRDNORM), 0},
                      {socketOf(wake.handle()), POLLRDNORM, 0}};
  const int n = WSAPoll(fds, 2, ms);
  // A failed poll counts as a time-out: the caller gives up either way.
  if (n <= 0) return Ready::kTimeout;
  if (fds[1].revents != 0) return Ready::kWoken;
  return fds[0].revents != 0 ? Ready::kReady : Ready::kTimeout;
}

Io Receive(socket_t sock, char* buf, std::size_t size) {
  return result(recv(sock, buf, clampSize(size), 0));
}

// Windows has no SIGPIPE: a write to a closed connection only fails.
Io Send(socket_t sock, const char* data, std::size_t size) {
  return result(send(sock, data, clampSize(size), 0));
}

// SO_REUSEADDR on Windows would let another program bind the same port over ours and take its
// connections; exclusive use refuses it.
void SetListenOptions(socket_t sock) {
  const BOOL yes = TRUE;
  setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
             sizeof yes);
}

bool ListenWide(socket_t sock) { return listen(sock, SOMAXCONN) == 0; }

// Winsock's recv and send have no per-call flag for not waiting: the socket itself is made
// non-blocking.
void PrepareConnection(socket_t sock) {
  const BOOL yes = TRUE;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
  u_long nonBlocking = 1;
  ioctlsocket(sock, static_cast<long>(FIONBIO), &nonBlocking);
}

void ShutdownBoth(socket_t sock) { shutdown(sock, SD_BOTH); }
void ShutdownWrite(socket_t sock) { shutdown(sock, SD_SEND); }
void Close(socket_t sock) { closesocket(sock); }

}  // namespace mirvale::shell::sockio
