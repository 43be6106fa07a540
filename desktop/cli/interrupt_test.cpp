#include "desktop/cli/interrupt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

namespace mirvale::cli {
namespace {

std::atomic<int> gPreviousHandlerRuns{0};
void countSignal(int) { ++gPreviousHandlerRuns; }

// The signals' handling before a scope: countSignal for `sig` while alive.
class CountingHandler {
 public:
  explicit CountingHandler(int sig) : sig_(sig) {
    gPreviousHandlerRuns = 0;
    struct sigaction sa {};
    sa.sa_handler = countSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(sig_, &sa, &old_);
  }
  ~CountingHandler() { sigaction(sig_, &old_, nullptr); }

 private:
  int sig_;
  struct sigaction old_ {};
};

bool interruptedSoon(const InterruptScope& scope) {
  for (int i = 0; i < 5000 && !scope.interrupted(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return scope.interrupted();
}

// The first Ctrl-C ends the scope's context; the second has the usual effect again (here the
// previous handler's), and so has any signal once the scope has ended.
TEST(InterruptScopeTest, TheFirstSignalEndsTheContextTheNextHasItsUsualEffect) {
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(sig));
    const CountingHandler previous(sig);
    {
      const InterruptScope scope;
      EXPECT_FALSE(scope.interrupted());
      ASSERT_EQ(raise(sig), 0);
      ASSERT_TRUE(interruptedSoon(scope));
      EXPECT_EQ(gPreviousHandlerRuns, 0);
      ASSERT_EQ(raise(sig), 0);
      EXPECT_EQ(gPreviousHandlerRuns, 1);
    }
    {
      const InterruptScope quiet;
      EXPECT_FALSE(quiet.interrupted());
    }
    ASSERT_EQ(raise(sig), 0);
    EXPECT_EQ(gPreviousHandlerRuns, 2);
  }
}

}  // namespace
}  // namespace mirvale::cli
