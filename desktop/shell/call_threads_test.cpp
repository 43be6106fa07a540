#include "desktop/shell/call_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace mirvale::shell {
namespace {

using namespace std::chrono_literals;

// Waits (bounded) until `pred` holds; false when it never did.
template <class Pred>
bool eventually(Pred pred) {
  for (int i = 0; i < 5000; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return pred();
}

TEST(CallThreadsTest, NoTaskWaitsBehindAnother) {
  constexpr int kTasks = 20;
  CallThreads threads;
  std::mutex mu;
  std::condition_variable cv;
  int entered = 0;
  bool release = false;
  std::set<std::thread::id> ids;
  for (int i = 0; i < kTasks; ++i) {
    ASSERT_FALSE(threads.Run([&] {
      std::unique_lock lock(mu);
      ++entered;
      ids.insert(std::this_thread::get_id());
      cv.notify_all();
      cv.wait(lock, [&] { return release; });
    }));
  }
  {
    // Every task is running at once, each on its own thread, before any of them may finish.
    std::unique_lock lock(mu);
    EXPECT_TRUE(cv.wait_for(lock, 10s, [&] { return entered == kTasks; })) << entered;
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kTasks));
    release = true;
    cv.notify_all();
  }
  threads.WaitIdle();
  EXPECT_EQ(threads.Threads(), static_cast<std::size_t>(kTasks));
}

TEST(CallThreadsTest, AnIdleThreadTakesTheNextTask) {
  CallThreads threads;
  std::thread::id first, second;
  ASSERT_FALSE(threads.Run([&] { first = std::this_thread::get_id(); }));
  threads.WaitIdle();
  // The finished thread is idle now (it may still be on its way there).
  ASSERT_TRUE(eventually([&] { return threads.Threads() == 1; }));
  ASSERT_FALSE(threads.Run([&] { second = std::this_thread::get_id(); }));
  threads.WaitIdle();
  EXPECT_EQ(first, second);
  EXPECT_EQ(threads.Threads(), 1u);
}

TEST(CallThreadsTest, IdleThreadsLeaveAfterKeepIdle) {
  CallThreads threads(20ms);
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(threads.Run([] {}));
  threads.WaitIdle();
  EXPECT_TRUE(eventually([&] { return threads.Threads() == 0; }));
  // And a later task still runs.
  std::atomic<bool> ran{false};
  ASSERT_FALSE(threads.Run([&] { ran = true; }));
  threads.WaitIdle();
  EXPECT_TRUE(ran);
}

TEST(CallThreadsTest, DestructionWaitsForRunningTasks) {
  std::atomic<bool> finished{false};
  std::atomic<bool> started{false};
  {
    CallThreads threads;
    ASSERT_FALSE(threads.Run([&] {
      started = true;
      std::this_thread::sleep_for(50ms);
      finished = true;
    }));
    ASSERT_TRUE(eventually([&] { return started.load(); }));
  }
  EXPECT_TRUE(finished);
}

// What a thread tears down as it ends (here a thread-local whose destructor is slow, as
// OpenSSL's per-thread state is at exit) is done before destruction returns, for threads that
// left on their own and for those still idle.
std::atomic<int> tornDown{0};
struct SlowTeardown {
  ~SlowTeardown() {
    std::this_thread::sleep_for(30ms);
    ++tornDown;
  }
};
thread_local SlowTeardown tSlowTeardown;

TEST(CallThreadsTest, DestructionWaitsForEveryThreadToEnd) {
  tornDown = 0;
  {
    CallThreads threads(10ms);
    ASSERT_FALSE(threads.Run([] { (void)&tSlowTeardown; }));
    threads.WaitIdle();
    ASSERT_TRUE(eventually([&] { return threads.Threads() == 0; }));  // left on its own
    ASSERT_FALSE(threads.Run([] { (void)&tSlowTeardown; }));          // idle at destruction
    threads.WaitIdle();
  }
  EXPECT_EQ(tornDown, 2);
}

}  // namespace
}  // namespace mirvale::shell
