#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "desktop/shell/socket_io.h"

namespace mirvale::shell::sockio {

base::Error Startup() { return {}; }

void ClearLastError() { errno = 0; }

base::Error LastError(std::string_view context) {
  if (errno == 0) return base::Error::New(std::string(context));
  return base::Error::Wrap(context, base::SysError(errno));
}

Wakeup::Wakeup() {
  const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (fd < 0) {
    err_ = LastError("shell: creating the server's stop event");
    return;
  }
  handle_ = fd;
}

Wakeup::~Wakeup() {
  if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

void Wakeup::Raise() const {
  const std::uint64_t one = 1;
  // Never read, so it stays readable for every wait from now on.
  [[maybe_unused]] const ssize_t n = ::write(static_cast<int>(handle_), &one, sizeof one);
}

Ready Wait(socket_t sock, bool write, const Wakeup& wake, int ms) {
  pollfd fds[2] = {{sock, static_cast<short>(write ? POLLOUT : POLLIN), 0},
                   {static_cast<int>(wake.handle()), POLLIN, 0}};
  while (true) {
    const int n = poll(fds, 2, ms);
    if (n < 0 && errno == EINTR) continue;
    // A failed poll counts as a time-out: the caller gives up either way.
    if (n <= 0) return Ready::kTimeout;
    if (fds[1].revents != 0) return Ready::kWoken;
    return fds[0].revents != 0 ? Ready::kReady : Ready::kTimeout;
  }
}

namespace {

Io result(ssize_t n) {
  if (n >= 0) return {Io::kDone, static_cast<std::size_t>(n)};
  if (errno == EAGAIN || errno == EWOULDBLOCK) return {Io::kWouldBlock, 0};
  return {Io::kFailed, 0};
}

}  // namespace

Io Receive(socket_t sock, char* buf, std::size_t size) {
  while (true) {
    const ssize_t n = recv(sock, buf, size, MSG_DONTWAIT);
    if (n >= 0 || errno != EINTR) return result(n);
  }
}

Io Send(socket_t sock, const char* data, std::size_t size) {
  while (true) {
    const ssize_t n = send(sock, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0 || errno != EINTR) return result(n);
  }
}

void SetListenOptions(socket_t sock) {
  // Not httplib's SO_REUSEPORT, which would let a second instance bind the same port and take
  // half of the connections; SO_REUSEADDR alone only allows a quick restart.
  const int yes = 1;
  setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

bool ListenWide(socket_t sock) { return ::listen(sock, SOMAXCONN) == 0; }

void PrepareConnection(socket_t sock) {
  const int yes = 1;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

void ShutdownBoth(socket_t sock) { ::shutdown(sock, SHUT_RDWR); }
void ShutdownWrite(socket_t sock) { ::shutdown(sock, SHUT_WR); }
void Close(socket_t sock) { ::close(sock); }

}  // namespace mirvale::shell::sockio
