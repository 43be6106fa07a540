// The HTTP server under browser mode: cpp-httplib parses each request and writes its answer, over
// a connection layer of our own, because httplib's keeps a fixed pool of threads, lets a
// trickling client hold one for as long as it sends a byte every few seconds, reads a header line
// whole before it checks its length, and waits for every connection to finish before it stops.
//
// - Each connection has a thread of its own (threads are reused), up to maxConnections open at
//   once; one more is closed at once, unanswered.
// - One request's head and body must arrive within limits.request, and within maxRequestBytes,
//   else the connection is dropped. An answer must be taken within limits.write. A connection
//   waits at most limits.idle for its next request.
// - A handler that answers a request without reading all of its body calls
//   EndConnectionAfterAnswer(): the connection then closes after the answer, so the rest of the
//   body is never read as a request.
// - Close() ends every wait at once: idle connections close, reads fail, an answer being written
//   gets one last try without waiting; calls in flight finish before listen_after_bind returns.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstddef>

#include "desktop/shell/browser_shell.h"
#include "internal/base/error.h"

namespace mirvale::shell {

class LoopbackServer final : public httplib::Server {
 public:
  LoopbackServer(ConnectionLimits limits, std::size_t maxRequestBytes);
  ~LoopbackServer() override;
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // The error of setting the server up, if that failed (then it must not be started).
  const base::Error& err() const { return err_; }

  // After binding: lets the kernel queue up to SOMAXCONN connections that wait for accept().
  // httplib listens with a backlog of 5; a burst of connects beyond it (a browser opens six at
  // once, more with two tabs) loses SYNs, which the client resends only after a second. On
  // failure the server keeps httplib's backlog.
  void WidenBacklog();

  // Ends every connection's waits and stops accepting (httplib's stop()). Thread-safe.
  void Close();

  // Connections open now.
  std::size_t OpenConnections() const { return open_.load(); }

 private:
  class Threads;
  class Stream;

  // httplib's accept loop hands every accepted socket here, on the thread that the task queue
  // gave it.
  bool process_and_close_socket(socket_t sock) override;

  const ConnectionLimits limits_;
  const std::size_t maxRequestBytes_;
  int closingFd_ = -1;  // readable once Close() has been called
  base::Error err_;
  std::atomic<std::size_t> open_{0};  // connections accepted and not yet closed
};

// Called by a handler on the thread of the request it answers: its connection ends after this
// answer. No effect outside a LoopbackServer's handler.
void EndConnectionAfterAnswer();

}  // namespace mirvale::shell
