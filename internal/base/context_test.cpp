/*
 * Tests Context with short real waits: a background context that never ends, cancellation reaching
 * descendants but not parents, deadline inheritance, a waiter woken from another thread,
 * ScopedCancel, and many threads adding children to one root while it is cancelled.
 */
#include "internal/base/context.h"

#include <thread>

#include <gtest/gtest.h>

namespace mirvale::base {
namespace {

using namespace std::chrono_literals;

TEST(Context, BackgroundNeverEnds) {
  auto ctx = Context::Background();
  EXPECT_FALSE(ctx.Err());
  EXPECT_FALSE(ctx.Deadline());
  EXPECT_FALSE(ctx.Wait(1ms));
}

TEST(Context, ErrorTexts) {
  EXPECT_EQ(kCanceled.message(), "context canceled");
  EXPECT_EQ(kDeadlineExceeded.message(), "context deadline exceeded");
}

TEST(Context, CancelReachesDescendantsButNotParents) {
  auto root = Context::Background();
  auto mid = Context::WithCancel(root);
  auto leaf = Context::WithTimeout(mid, 1h);
  mid.Cancel();
  EXPECT_TRUE(leaf.Err().Is(kCanceled));
  EXPECT_TRUE(mid.Err().Is(kCanceled));
  EXPECT_FALSE(root.Err());
  // A child of an ended context starts ended.
  EXPECT_TRUE(Context::WithCancel(mid).Err().Is(kCanceled));
}

TEST(Context, DeadlineIsTheEarlierOfOwnAndParent) {
  auto parent = Context::WithTimeout(Context::Background(), 20ms);
  // The child asks for an hour but keeps the parent's earlier 20 ms, so Wait(1h) returns after
  // about 20 ms with kDeadlineExceeded.
  auto child = Context::WithTimeout(parent, 1h);
  ASSERT_TRUE(child.Deadline());
  EXPECT_EQ(*child.Deadline(), *parent.Deadline());
  Error e = child.Wait(1h);
  EXPECT_TRUE(e.Is(kDeadlineExceeded)) << e.message();
  EXPECT_TRUE(parent.Err().Is(kDeadlineExceeded));
}

TEST(Context, WaitEndsEarlyOnCancelFromAnotherThread) {
  auto ctx = Context::WithCancel(Context::Background());
  auto child = Context::WithCancel(ctx);
  std::thread t([&] {
    std::this_thread::sleep_for(10ms);
    ctx.Cancel();
  });
  // Only the parent is cancelled; the child's wait wakes because CancelWith walks from the parent
  // to this child and notifies it.
  Error e = child.Wait(1h);
  t.join();
  EXPECT_TRUE(e.Is(kCanceled));
}

TEST(Context, ScopedCancelReleasesOnExit) {
  auto parent = Context::Background();
  Context child = Context::WithTimeout(parent, 1h);
  { ScopedCancel release(child); }
  EXPECT_TRUE(child.Err().Is(kCanceled));
  EXPECT_FALSE(parent.Err());
}

TEST(Context, ManyChildrenConcurrently) {
  auto root = Context::WithCancel(Context::Background());
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      // Each pass makes and drops a child, leaving dead links in the root that later Make calls
      // prune while other threads do the same under the root's lock.
      for (int j = 0; j < 200; ++j) {
        auto c = Context::WithTimeout(root, 1h);
        (void)c.Err();
      }
      auto waiter = Context::WithCancel(root);
      EXPECT_TRUE(waiter.Wait(1h).Is(kCanceled));
    });
  }
  // A waiter made after this cancel starts ended, so the test passes whether or not every thread
  // has reached its Wait.
  std::this_thread::sleep_for(20ms);
  root.Cancel();
  for (auto& t : threads) t.join();
}

}  // namespace
}  // namespace mirvale::base
