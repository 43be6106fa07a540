// Ctrl-C as a request to stop: while an InterruptScope lives, the first SIGINT or SIGTERM ends
// its context instead of the process, so the command can stop between two steps and report what
// it did. The signals' previous handling then comes back, so a second Ctrl-C ends the process at
// once (every write of the parameter file replaces it in one step, so even that leaves it whole).
//
// One scope at a time per process; a handler may only write to a pipe, so a thread of the scope
// waits on the pipe and ends the context.
#pragma once

#include <signal.h>

#include <atomic>
#include <thread>

#include "internal/base/context.h"

namespace mirvale::cli {

class InterruptScope {
 public:
  InterruptScope();
  ~InterruptScope();
  InterruptScope(const InterruptScope&) = delete;
  InterruptScope& operator=(const InterruptScope&) = delete;

  // Ends (canceled) at the first SIGINT or SIGTERM.
  const base::Context& context() const { return ctx_; }
  bool interrupted() const { return ctx_.Done(); }

 private:
  void watch();
  void restoreHandlers();

  base::Context ctx_ = base::Context::WithCancel(base::Context::Background());
  int fds_[2] = {-1, -1};
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
  std::atomic<bool> handlersRestored_{false};
  std::thread watcher_;
};

}  // namespace mirvale::cli
