// SIGINT and SIGTERM (on Windows: Ctrl-C, Ctrl-Break and closing the console) as a request to
// stop, for a program that wants to end cleanly instead of being ended: browser mode's Run and a
// command line's long operation.
//
// A signal handler may do very little; a write(2) to a pipe is the one wake-up that is safe from
// it. So a StopSignal is a one-shot wake-up, raised by the handler that ScopedStopOnSignals
// installs (or by any thread), and the waiting thread takes it. On POSIX it is a pipe; on
// Windows, whose console handler runs on a thread of its own, an auto-reset event. One file per
// platform: stop_signal_posix.cpp, stop_signal_win32.cpp.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "internal/base/error.h"

namespace mirvale::base {

class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // The error of creating the pipe, if that failed (then Raise does nothing and Wait returns at
  // once).
  const Error& err() const { return err_; }

  // Raises the signal. Any thread, and async-signal-safe.
  void Raise() const;
  // Blocks until the signal has been raised, then clears it.
  void Wait() const;

 private:
  // The platform's wake-up: a pipe's two descriptors, or an event's handle in [0].
  std::intptr_t handles_[2] = {-1, -1};
  Error err_;
};

// While alive (and until Restore), SIGINT and SIGTERM raise `stop` instead of ending the process;
// then the signals' previous handling comes back. One instance can own the signals at a time; a
// second one does nothing (owns() is false).
class ScopedStopOnSignals {
 public:
  explicit ScopedStopOnSignals(const StopSignal& stop);
  // Restore().
  ~ScopedStopOnSignals();
  ScopedStopOnSignals(const ScopedStopOnSignals&) = delete;
  ScopedStopOnSignals& operator=(const ScopedStopOnSignals&) = delete;

  bool owns() const { return owns_; }

  // Gives the signals their previous handling back now, so that the next one has its usual
  // effect. Any thread; only the first call (or the destructor's) does anything.
  void Restore();

 private:
  // The handling the signals had before (POSIX); nothing on Windows, whose handlers stack.
  struct Saved;
  struct SavedDeleter {
    void operator()(Saved* s) const;
  };

  bool owns_ = false;
  std::atomic<bool> restored_{false};
  std::unique_ptr<Saved, SavedDeleter> saved_;
};

}  // namespace mirvale::base
