// The operating system's side of browser mode's connection layer: the few socket calls whose
// form differs between POSIX and Winsock, and the wake-up that ends every wait when the server
// closes. One file per platform: socket_io_posix.cpp, socket_io_win32.cpp.
//
// Sockets are httplib's socket_t (a descriptor, or a SOCKET on Windows). Every call is
// thread-safe in the way the underlying socket call is.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "internal/base/error.h"

namespace mirvale::shell::sockio {

// Makes the socket library usable; once per process, any thread, further calls are free.
// On failure browser mode cannot run.
base::Error Startup();

// Forgets the error code of earlier calls on this thread, before calls that may fail without
// setting one.
void ClearLastError();
// The error of the last failed socket call on this thread (errno or WSAGetLastError), wrapped
// with `context`; plain `context` when the call left no error code.
base::Error LastError(std::string_view context);

// A one-shot wake-up that every Wait also watches: once Raise() has been called it stays raised
// (an event descriptor, or a datagram to itself that is never read on Windows).
class Wakeup {
 public:
  Wakeup();
  ~Wakeup();
  Wakeup(const Wakeup&) = delete;
  Wakeup& operator=(const Wakeup&) = delete;

  // The error of creating it (then it must not be used).
  const base::Error& err() const { return err_; }
  // Thread-safe.
  void Raise() const;
  // What Wait watches: the descriptor, or the socket.
  std::intptr_t handle() const { return handle_; }

 private:
  std::intptr_t handle_ = -1;
  base::Error err_;
};

enum class Ready {
  kReady,    // the socket can be read (or written), or has failed: the next call says how
  kTimeout,  // nothing within the time given
  kWoken,    // the wake-up has been raised
};
// Waits up to `ms` milliseconds for `sock` to be readable (or writable, when `write`) or for
// `wake` to be raised. Interruptions by signals are retried.
Ready Wait(socket_t sock, bool write, const Wakeup& wake, int ms);

// What a non-blocking read or write did.
struct Io {
  enum Status { kDone, kWouldBlock, kFailed } status;
  std::size_t bytes;  // kDone: how many; a read of 0 bytes is the end of the stream
};
// Reads what is there, without waiting.
Io Receive(socket_t sock, char* buf, std::size_t size);
// Writes what fits, without waiting. Never raises SIGPIPE.
Io Send(socket_t sock, const char* data, std::size_t size);

// Options of the listening socket, before it binds: a quick restart may reuse the port, but no
// other socket may bind it beside ours.
void SetListenOptions(socket_t sock);
// Lets the kernel queue as many connections as it allows for accept(). False on failure.
bool ListenWide(socket_t sock);
// Readies an accepted connection for Receive and Send: no Nagle delay, and non-blocking where
// the platform needs the socket itself to be.
void PrepareConnection(socket_t sock);
// Ends both directions: a thread waiting on the socket sees the end of the stream.
void ShutdownBoth(socket_t sock);
// Sends the end of the stream; reading goes on.
void ShutdownWrite(socket_t sock);
void Close(socket_t sock);

}  // namespace mirvale::shell::sockio
