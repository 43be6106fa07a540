// The HTTP server under browser mode: cpp-httplib parses each request and writes its answer, over
// a connection layer of our own, because httplib's keeps a fixed pool of threads, lets a
// trickling client hold one for as long as it sends a byte every few seconds, reads a header line
// whole before it checks its length, and waits for every connection to finish before it stops.
//
// - Each connection has a thread of its own (threads are reused), up to maxConnections open at
//   once. At the limit a newcomer makes room: of the connections that have made no authorised
//   call (ConnectionAuthorised), the one that has waited longest on its client (for a request
//   head not yet complete, idle between requests, or for the client to take an answer) is
//   closed. A browser sends its head at once, so only a client that holds a slot without using
//   it loses it, and a connection of the operator's page that has made a call never does. When
//   no connection can go (each busy or authorised), the newcomer is closed at once, unanswered.
// - Range headers are ignored: every file is answered whole (httplib would build a many-range
//   answer in memory, thousands of times the file for one small request).
// - RequestHead() gives a handler the head of its request as received, for the checks that must
//   not see httplib's percent-decoded header values.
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
#include <memory>
#include <string_view>

#include "desktop/shell/browser_shell.h"
#include "internal/base/error.h"

// This layer overrides internals of cpp-httplib that are not its public interface and change
// between versions; it is written for exactly this one:
// - Server::process_and_close_socket(socket_t), a private virtual, replaced to run each
//   connection over our own Stream;
// - Server::process_request(Stream&, bool, bool&, const std::function<void(Request&)>&), a
//   protected member, which parses one request and writes its answer, and calls the function
//   after parsing the head and its Range header, before the Expect handler and the routing;
// - the protected member svr_sock_, the listening socket (WidenBacklog);
// - TaskQueue::enqueue(std::function<void()>), whose function is the accept loop's call of
//   process_and_close_socket(sock) for one accepted socket;
// - header values that httplib percent-decodes as it parses them (hence RequestHead()).
#ifndef CPPHTTPLIB_VERSION
#error "cpp-httplib does not say its version"
#endif
static_assert(std::string_view(CPPHTTPLIB_VERSION) == "0.11.4",
              "the connection layer relies on internals of cpp-httplib 0.11.4: check them "
              "against this version before changing it");

namespace mirvale::shell {

namespace sockio {
class Wakeup;
}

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

 private:
  class Threads;
  class Stream;
  class Slots;

  // httplib's accept loop hands every accepted socket here, on the thread that the task queue
  // gave it.
  bool process_and_close_socket(socket_t sock) override;

  const ConnectionLimits limits_;
  const std::size_t maxRequestBytes_;
  base::Error err_;
  std::unique_ptr<sockio::Wakeup> closing_;  // raised by Close()
  std::unique_ptr<Slots> slots_;             // the connections open now
};

// Called by a handler on the thread of the request it answers: its connection ends after this
// answer. No effect outside a LoopbackServer's handler.
void EndConnectionAfterAnswer();

// Called by a handler on the thread of the request it answers, once the request has shown the
// credential: its connection is never closed to make room for connections that have not. No
// effect outside a LoopbackServer's handler.
void ConnectionAuthorised();

// The head of the request being answered, as received (request line and header lines, up to and
// including the blank line), for a handler on that request's thread; empty elsewhere.
std::string_view RequestHead();

}  // namespace mirvale::shell
