/*
 * Builds the POSIX stop signal: a non-blocking, close-on-exec pipe. Raise writes one byte to its
 * write end, and Wait polls its read end. A signal scope claims the single global target, installs
 * onSignal for SIGINT and SIGTERM, and keeps the previous actions in a heap Saved for Restore.
 */
#include "internal/base/stop_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace mirvale::base {
namespace {

// The StopSignal the process's SIGINT/SIGTERM handler raises; null when none owns the signals.
std::atomic<const StopSignal*> gSignalTarget{nullptr};
static_assert(std::atomic<const StopSignal*>::is_always_lock_free);

void onSignal(int) {
  const int saved = errno;
  if (const StopSignal* s = gSignalTarget.load()) s->Raise();
  errno = saved;
}

}  // namespace

struct ScopedStopOnSignals::Saved {
  struct sigaction oldInt {};
  struct sigaction oldTerm {};
};

void ScopedStopOnSignals::SavedDeleter::operator()(Saved* s) const { delete s; }

StopSignal::StopSignal() {
  int fds[2];
  // On failure both handles stay -1, so Raise and Wait return at once.
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    err_ = Error::Wrap("creating the stop pipe", SysError(errno));
    return;
  }
  handles_[0] = fds[0];
  handles_[1] = fds[1];
}

StopSignal::~StopSignal() {
  for (const std::intptr_t fd : handles_) {
    if (fd >= 0) close(static_cast<int>(fd));
  }
}

void StopSignal::Raise() const {
  if (handles_[1] < 0) return;
  const char byte = 's';
  // A full pipe already holds a pending wake-up, so a failed write loses nothing.
  [[maybe_unused]] const ssize_t n = write(static_cast<int>(handles_[1]), &byte, 1);
}

void StopSignal::Wait() const {
  if (handles_[0] < 0) return;
  const int fd = static_cast<int>(handles_[0]);
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, -1) < 0 && errno == EINTR) {
  }
  char buf[64];
  while (read(fd, buf, sizeof buf) > 0) {
  }
}

ScopedStopOnSignals::ScopedStopOnSignals(const StopSignal& stop) {
  const StopSignal* expected = nullptr;
  // Only the first scope to swap null for its stop owns the signals; a later one leaves owns_
  // false and touches nothing.
  if (!gSignalTarget.compare_exchange_strong(expected, &stop)) return;
  owns_ = true;
  saved_.reset(new Saved);
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  // SA_RESTART resumes most system calls the signal interrupts instead of failing them with EINTR.
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, &saved_->oldInt);
  sigaction(SIGTERM, &sa, &saved_->oldTerm);
}

ScopedStopOnSignals::~ScopedStopOnSignals() { Restore(); }

void ScopedStopOnSignals::Restore() {
  // The exchange lets only the first call restore, even across threads. The old actions come back
  // before the target is cleared, so a signal in between still finds a target.
  if (!owns_ || restored_.exchange(true)) return;
  sigaction(SIGINT, &saved_->oldInt, nullptr);
  sigaction(SIGTERM, &saved_->oldTerm, nullptr);
  gSignalTarget.store(nullptr);
}

}  // namespace mirvale::base
