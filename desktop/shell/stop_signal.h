// A one-shot wake-up that a thread can block on and that a signal handler may raise.
//
// Browser mode blocks in Run until it is told to stop, by Stop() from any thread or by SIGINT or
// SIGTERM. A pipe is the one wake-up that is safe to raise from a signal handler (write(2) is
// async-signal-safe), so both paths write a byte to it and Run waits for the byte.
#pragma once

#include <csignal>

#include "internal/base/error.h"

namespace mirvale::shell {

class StopSignal {
 public:
  StopSignal();
  ~StopSignal();
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  // The error of creating the pipe, if that failed (then Wait returns at once).
  const base::Error& err() const { return err_; }

  // Raises the signal. Thread-safe and async-signal-safe.
  void Raise() const;
  // Blocks until the signal has been raised, then clears it.
  void Wait() const;

 private:
  int fds_[2] = {-1, -1};
  base::Error err_;
};

// While alive, SIGINT and SIGTERM raise `stop` instead of ending the process; the previous
// handlers come back on destruction. Only one instance can own the signals at a time; a second
// one does nothing (owns() is false).
class ScopedStopOnSignals {
 public:
  explicit ScopedStopOnSignals(const StopSignal& stop);
  ~ScopedStopOnSignals();
  ScopedStopOnSignals(const ScopedStopOnSignals&) = delete;
  ScopedStopOnSignals& operator=(const ScopedStopOnSignals&) = delete;

  bool owns() const { return owns_; }

 private:
  bool owns_ = false;
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

}  // namespace mirvale::shell
