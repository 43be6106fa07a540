// FileLock: a bounded wait for the writers' lock, by polling a non-blocking lock.
#include "internal/xmlrepo/file_lock.h"

#include <algorithm>
#include <cerrno>
#include <utility>

namespace mirvale::xmlrepo {
namespace {

using std::chrono::milliseconds;

// A holder is normally done within one write (milliseconds), so the polls start short; they
// grow so that a long wait does not spin.
constexpr milliseconds kFirstPoll{1};
constexpr milliseconds kLongestPoll{16};

std::string showDuration(milliseconds d) {
  if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000) + "s";
  return std::to_string(d.count()) + "ms";
}

}  // namespace

const base::Error ErrLockTimeout = base::Error::New("held by another writer");

std::expected<FileLock, base::Error> FileLock::Acquire(FsEnv* env, const std::string& lockPath,
                                                       milliseconds wait, mode_t bits,
                                                       const base::Clock& clock) {
  auto file = env->OpenLockFileWithBits(lockPath, bits);
  if (!file) return std::unexpected(file.error());
  // From here the handle is owned by `lock`, which closes it on every way out.
  FileLock lock(env, std::move(*file));

  const base::Clock::TimePoint deadline = clock.Now() + wait;
  const base::Context background = base::Context::Background();
  milliseconds poll = kFirstPoll;
  for (;;) {
    base::Error err = env->TryLock(lock.file_.file());
    if (!err) return lock;
    if (base::ErrnoOf(err) != EWOULDBLOCK) return std::unexpected(err);
    const base::Clock::TimePoint now = clock.Now();
    if (now >= deadline) {
      return std::unexpected(
          base::Error::Wrap("wait " + lockPath + " for " + showDuration(wait), ErrLockTimeout));
    }
    // The background context never ends, so the wait always lasts its whole time.
    (void)clock.WaitUntil(background, std::min<base::Clock::TimePoint>(now + poll, deadline));
    poll = std::min(poll * 2, kLongestPoll);
  }
}

}  // namespace mirvale::xmlrepo
