// Browser mode: the shell as a small HTTP server on loopback, for running without a display.
//
// Run serves the same page and the same bound object as the window, to any browser on this
// machine: it binds 127.0.0.1 only, prints "Mirvale: http://127.0.0.1:PORT/?token=TOKEN" as its
// first line, and answers
//   GET /, /index.html       the document with the bridge script at the start of <head>, under
//                            a Content-Security-Policy that lets only that script and the
//                            page's own files run, and X-Frame-Options: DENY; with the right
//                            ?token= it also sets the session cookie mirvale_token_<PORT>
//   GET /<path in the set>   the compiled-in file, else 404; other methods 405
//   POST /bridge/<Method>    the call, authorised by the cookie or X-Mirvale-Token, from the
//                            loopback Host/Origin only (403), JSON array body of at most 64 KiB
//                            (413), 400 {"error": ...} for a refused call, 200 with the result
// Every request but an authorised call is answered before any of its body is read, and a body
// left unread closes its connection. Each connection has a thread of its own, so calls run
// concurrently and slow clients do not hold up others (see ConnectionLimits). Run returns when
// Stop() is called or the process receives SIGINT or SIGTERM, after the calls in flight have
// finished.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <memory>

#include "desktop/shell/shell.h"

namespace mirvale::shell {

// What one local client may take of the server. A browser needs little (a few connections, each
// request sent at once); these keep slow, idle or flooding local clients from stalling the page
// or delaying a stop. Short values are for tests.
struct ConnectionLimits {
  std::chrono::milliseconds idle{5000};      // wait for the next request on an open connection
  std::chrono::milliseconds request{10000};  // for one request's head and body to arrive
  std::chrono::milliseconds write{5000};     // for the client to take one whole answer
  std::size_t maxConnections = 128;          // open at once; one more is closed unanswered
};

struct BrowserOptions {
  int port = 0;               // 0: the system picks a free port
  std::FILE* out = stdout;    // where the address line goes (flushed); nullptr: nowhere
  bool handleSignals = true;  // SIGINT and SIGTERM stop Run (handlers restored when it returns)
  ConnectionLimits limits;
};

// Largest accepted body of a bridge call.
inline constexpr std::size_t kMaxBridgeBody = 64 * 1024;

// Name() is "Browser". This backend's Stop() only writes to a pipe, so it is also
// async-signal-safe.
std::unique_ptr<Shell> NewBrowserShell(BrowserOptions options = {});

}  // namespace mirvale::shell
