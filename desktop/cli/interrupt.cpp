#include "desktop/cli/interrupt.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace mirvale::cli {
namespace {

// The pipe's write end for the handler; -1 when no scope is live.
std::atomic<int> gSignalPipe{-1};
static_assert(std::atomic<int>::is_always_lock_free);

constexpr char kSignalled = 's';
constexpr char kClosing = 'c';

void onSignal(int) {
  const int saved = errno;
  const int fd = gSignalPipe.load();
  if (fd >= 0) [[maybe_unused]]
    ssize_t n = ::write(fd, &kSignalled, 1);
  errno = saved;
}

}  // namespace

InterruptScope::InterruptScope() {
  if (::pipe2(fds_, O_CLOEXEC) != 0) {
    // Without a pipe Ctrl-C keeps its default effect: the process ends, the file stays whole.
    fds_[0] = fds_[1] = -1;
    handlersRestored_ = true;
    return;
  }
  gSignalPipe.store(fds_[1]);
  struct sigaction sa {};
  sa.sa_handler = onSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, &oldInt_);
  sigaction(SIGTERM, &sa, &oldTerm_);
  watcher_ = std::thread([this] { watch(); });
}

InterruptScope::~InterruptScope() {
  restoreHandlers();
  if (watcher_.joinable()) {
    [[maybe_unused]] ssize_t n = ::write(fds_[1], &kClosing, 1);
    watcher_.join();
  }
  gSignalPipe.store(-1);
  for (int fd : fds_) {
    if (fd >= 0) ::close(fd);
  }
}

void InterruptScope::restoreHandlers() {
  if (handlersRestored_.exchange(true)) return;
  sigaction(SIGINT, &oldInt_, nullptr);
  sigaction(SIGTERM, &oldTerm_, nullptr);
}

void InterruptScope::watch() {
  for (;;) {
    char byte = 0;
    ssize_t n = ::read(fds_[0], &byte, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || byte == kClosing) return;
    restoreHandlers();
    ctx_.Cancel();
  }
}

}  // namespace mirvale::cli
