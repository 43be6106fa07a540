// The bounded wait for the writers' lock, on a recording clock: the polls it sleeps between
// tries and the clear error once the bound has passed, without waiting in real time.
#include "internal/xmlrepo/file_lock.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

#include "internal/base/recording_clock_for_test.h"
#include "internal/xmlrepo/repo_for_test.h"

namespace mirvale::xmlrepo {
namespace {

using std::chrono::milliseconds;
using ::testing::ElementsAre;

// Another writer holds the lock for the first `heldTries` tries (all of them when negative).
struct HeldLockEnv : FsEnvWrapper {
  HeldLockEnv() : FsEnvWrapper(DefaultFsEnv()) {}
  base::Error TryLock(const FileHandle& file) override {
    ++tries;
    if (heldTries < 0 || tries <= heldTries) return base::PathError("lock", file.path, EWOULDBLOCK);
    return FsEnvWrapper::TryLock(file);
  }
  int heldTries = -1;
  int tries = 0;
};

TEST(FileLockTest, PollsGrowToTheLongestThenTheWaitEndsAtItsBound) {
  test::ScratchDir dir;
  const std::string lockPath = dir.path() + "/Quorvane.xml.lock";
  HeldLockEnv env;
  base::test::RecordingClock clock;
  auto lock = FileLock::Acquire(&env, lockPath, milliseconds(50), 0600, clock);
  ASSERT_FALSE(lock.has_value());
  EXPECT_TRUE(lock.error().Is(ErrLockTimeout));
  EXPECT_EQ(lock.error().message(), "wait " + lockPath + " for 50ms: held by another writer");
  // 1 + 2 + 4 + 8 + 16 = 31 ms, then 16 more, then the 3 ms left to the bound.
  using Ns = std::chrono::nanoseconds;
  EXPECT_THAT(clock.Waits(),
              ElementsAre(Ns(milliseconds(1)), Ns(milliseconds(2)), Ns(milliseconds(4)),
                          Ns(milliseconds(8)), Ns(milliseconds(16)), Ns(milliseconds(16)),
                          Ns(milliseconds(3))));
  EXPECT_EQ(env.tries, 8);
}

TEST(FileLockTest, TakesTheLockOnceTheHolderLetsGo) {
  test::ScratchDir dir;
  HeldLockEnv env;
  env.heldTries = 3;
  base::test::RecordingClock clock;
  auto lock =
      FileLock::Acquire(&env, dir.path() + "/Quorvane.xml.lock", milliseconds(50), 0600, clock);
  ASSERT_TRUE(lock.has_value()) << lock.error().message();
  EXPECT_EQ(env.tries, 4);
  EXPECT_EQ(clock.Waits().size(), 3u);
}

}  // namespace
}  // namespace mirvale::xmlrepo
