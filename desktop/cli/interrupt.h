// Ctrl-C as a request to stop: while an InterruptScope lives, the first SIGINT or SIGTERM ends
// its context instead of the process, so the command can stop between two steps and report what
// it did. The signals' previous handling then comes back, so a second Ctrl-C ends the process at
// once (every write of the parameter file replaces it in one step, so even that leaves it whole).
//
// One scope at a time per process. The handler only raises a base::StopSignal; a thread of the
// scope waits for it and ends the context.
#pragma once

#include <atomic>
#include <optional>
#include <thread>

#include "internal/base/context.h"
#include "internal/base/stop_signal.h"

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

  base::Context ctx_ = base::Context::WithCancel(base::Context::Background());
  base::StopSignal signal_;
  std::optional<base::ScopedStopOnSignals> handlers_;
  std::atomic<bool> closing_{false};  // set by the destructor before it wakes the watcher
  std::thread watcher_;
};

}  // namespace mirvale::cli
