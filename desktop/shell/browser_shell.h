// Browser mode: the shell as a small HTTP server on loopback, for running without a display.
//
// Run serves the same page and the same bound object as the window, to any browser on this
// machine: it binds 127.0.0.1 only, prints "Mirvale: http://127.0.0.1:PORT/#token=TOKEN" as its
// first line (the token in the fragment, which the browser never sends to a server; the bridge
// script keeps it for the tab and sends it with every call), and answers
//   every request          403 unless its one Host (and its Origin, if any) names this server
//                          as sent (127.0.0.1:PORT or localhost:PORT); 400 for two of either
//   GET /, /index.html       the document with the bridge script at the start of <head>, under
//                            a Content-Security-Policy that lets only that script and the
//                            page's own files run, X-Frame-Options: DENY, Cache-Control: no-cache
//   GET /<path in the set>   the compiled-in file, whole (Range is ignored), cached for good when
//                            its name carries its content's hash; else 404; other methods 405
//   POST /bridge/<Method>    the call, authorised by the X-Mirvale-Token header alone (403; no
//                            cookie is a credential), JSON array body of at most 64 KiB (413)
//                            with a Content-Length or chunked (411 without either), 400
//                            {"error": ...} for a refused call, 200 with the result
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
  // Open at once. One more closes, of the connections that never made an authorised call, the
  // one that has waited longest on its client, or is itself closed unanswered when there is
  // none (every connection busy or the page's own).
  std::size_t maxConnections = 128;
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
