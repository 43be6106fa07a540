// Test support: the few client-side socket calls the browser-mode tests make by hand, the same on
// POSIX and Winsock (httplib.h brings in either's headers and WSAStartup).
#pragma once

#include <httplib.h>

#include <cstddef>
#include <cstdint>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace mirvale::shell::test {

using Sock = socket_t;

inline bool valid(Sock s) { return s != INVALID_SOCKET; }

inline void closeSock(Sock s) {
#ifdef _WIN32
  closesocket(s);
#else
  close(s);
#endif
}

// A blocking TCP connection to 127.0.0.1:port, or INVALID_SOCKET.
inline Sock connectLoopback(int port) {
  const Sock s = socket(AF_INET, SOCK_STREAM, 0);
  if (!valid(s)) return s;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    closeSock(s);
    return INVALID_SOCKET;
  }
  return s;
}

// Reads and writes on `s` give up after `seconds`.
inline void setTimeouts(Sock s, int seconds) {
#ifdef _WIN32
  const DWORD ms = static_cast<DWORD>(seconds) * 1000;
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&ms), sizeof ms);
#else
  const timeval tv{seconds, 0};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
#endif
}

inline void setNonBlocking(Sock s) {
#ifdef _WIN32
  u_long yes = 1;
  ioctlsocket(s, static_cast<long>(FIONBIO), &yes);
#else
  fcntl(s, F_SETFL, O_NONBLOCK);
#endif
}

// send(2) without SIGPIPE: bytes written, or -1.
inline long sendSome(Sock s, const char* data, std::size_t size) {
#ifdef _WIN32
  return send(s, data, static_cast<int>(size), 0);
#else
  return static_cast<long>(send(s, data, size, MSG_NOSIGNAL));
#endif
}

// recv(2): bytes read, 0 at the end of the stream, -1 on failure or time-out.
inline long recvSome(Sock s, char* buf, std::size_t size) {
#ifdef _WIN32
  return recv(s, buf, static_cast<int>(size), 0);
#else
  return static_cast<long>(recv(s, buf, size, 0));
#endif
}

// On a non-blocking socket: true once the server has closed it (end of stream or reset); data
// that arrived is read and dropped.
inline bool closedNow(Sock s) {
  char buf[4096];
  const long n = recvSome(s, buf, sizeof buf);
  if (n >= 0) return n == 0;
#ifdef _WIN32
  return WSAGetLastError() != WSAEWOULDBLOCK;
#else
  return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
#endif
}

// True when `s` becomes readable (or fails) within `ms` milliseconds.
inline bool readable(Sock s, int ms) {
#ifdef _WIN32
  WSAPOLLFD p{s, POLLRDNORM, 0};
  return WSAPoll(&p, 1, ms) > 0;
#else
  pollfd p{s, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
#endif
}

}  // namespace mirvale::shell::test
