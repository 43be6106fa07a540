/*
 * Builds StopSignal on a non-blocking pipe and ScopedStopOnSignals on a process-wide atomic
 * target. The constructor that claims the target installs onSignal, which writes one byte through
 * Raise. Wait blocks in poll until a byte arrives, then drains the pipe.
 */
#include "internal/base/stop_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace mirvale::base {
namespace {

// The StopSignal the process's SIGINT/SIGTERM handler raises; null when none owns the signals.
std::atomic<const StopSignal*> gSignalTarget{nullptr};
// A lock-free atomic keeps the handler's load async-signal-safe.
static_assert(std::atomic<const StopSignal*>::is_always_lock_free);

void onSignal(int) {
  // Raise's write may change errno; restoring it keeps errno intact for the code the signal
  // interrupted.
  const int saved = errno;
  if (const StopSignal* s = gSignalTarget.load()) s->Raise();
  errno = saved;
}

}  // namespace

StopSignal::StopSignal() {
  if (pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) {
    err_ = Error::Wrap("creating the stop pipe", SysError(errno));
    fds_[0] = fds_[1] = -1;
  }
}

StopSignal::~StopSignal() {
  for (int fd : fds_) {
    if (fd >= 0) close(fd);
  }
}

void StopSignal::Raise() const {
  if (fds_[1] < 0) return;
  const char byte = 's';
  // A full pipe already holds a pending wake-up, so a failed write loses nothing.
  [[maybe_unused]] const ssize_t n = write(fds_[1], &byte, 1);
}

void StopSignal::Wait() const {
  if (fds_[0] < 0) return;
  pollfd p{fds_[0], POLLIN, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
  char buf[64];
  // The read end is non-blocking, so this loop drains every pending byte and stops instead of
  // blocking; several raises are taken as one.
  while (read(fds_[0], buf, sizeof buf) > 0) {
  }
}

ScopedStopOnSignals::ScopedStopOnSignals(const StopSignal& stop) {
  const StopSignal* expected = nullptr;
  if (!gSignalTarget.compare_exchange_strong(expected, &stop)) return;
  owns_ = true;
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, &oldInt_);
  sigaction(SIGTERM, &sa, &oldTerm_);
}

ScopedStopOnSignals::~ScopedStopOnSignals() { Restore(); }

void ScopedStopOnSignals::Restore() {
  if (!owns_ || restored_.exchange(true)) return;
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
  gSignalTarget.store(nullptr);
}

}  // namespace mirvale::base
