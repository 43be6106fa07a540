// Browser mode: the shell as a small HTTP server on loopback, for running without a display.
//
// Run serves the same page and the same bound object as the window, to any browser on this
// machine: it binds 127.0.0.1 only, prints "Mirvale: http://127.0.0.1:PORT/?token=TOKEN" as its
// first line, and answers
//   GET /, /index.html       the document with the bridge script at the start of <head>; with
//                            the right ?token= it also sets the session cookie
//   GET /<path in the set>   the compiled-in file, else 404; other methods 405
//   POST /bridge/<Method>    the call, authorised by the cookie or X-Mirvale-Token, from the
//                            loopback Host/Origin only (403), JSON array body of at most 64 KiB
//                            (413), 400 {"error": ...} for a refused call, 200 with the result
// Calls run concurrently on a pool of threads. Run returns when Stop() is called or the process
// receives SIGINT or SIGTERM, after the calls in flight have finished.
#pragma once

#include <cstdio>
#include <memory>

#include "desktop/shell/shell.h"

namespace mirvale::shell {

struct BrowserOptions {
  int port = 0;               // 0: the system picks a free port
  std::FILE* out = stdout;    // where the address line goes (flushed); nullptr: nowhere
  bool handleSignals = true;  // SIGINT and SIGTERM stop Run (handlers restored when it returns)
};

// Largest accepted body of a bridge call.
inline constexpr std::size_t kMaxBridgeBody = 64 * 1024;

class BrowserShell : public Shell {
 public:
  // Ends Run (a pending Stop before Run makes it return right after it starts). Thread-safe and
  // async-signal-safe.
  virtual void Stop() = 0;
};

std::unique_ptr<BrowserShell> NewBrowserShell(BrowserOptions options = {});

}  // namespace mirvale::shell
