#include "internal/base/stop_signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <string>

namespace mirvale::base {
namespace {

std::atomic<int> gPreviousHandlerRuns{0};
void countSignal(int) { ++gPreviousHandlerRuns; }

// The signals' handling before a scope: countSignal for SIGINT and SIGTERM while alive.
class CountingHandlers {
 public:
  CountingHandlers() {
    gPreviousHandlerRuns = 0;
    struct sigaction sa {};
    sa.sa_handler = countSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &oldInt_);
    sigaction(SIGTERM, &sa, &oldTerm_);
  }
  ~CountingHandlers() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
  }

 private:
  struct sigaction oldInt_ {};
  struct sigaction oldTerm_ {};
};

// While a scope owns the signals they raise its stop and nothing else; once it restores them (by
// Restore or on destruction) the previous handling is back. A second scope owns nothing and its
// end takes nothing away from the first.
TEST(ScopedStopOnSignals, SignalsRaiseTheStopUntilTheScopeRestoresThem) {
  for (const int sig : {SIGINT, SIGTERM}) {
    for (const bool explicitRestore : {true, false}) {
      SCOPED_TRACE(std::string(strsignal(sig)) + (explicitRestore ? ", Restore" : ", destructor"));
      const CountingHandlers previous;
      const StopSignal stop;
      ASSERT_FALSE(stop.err());
      {
        ScopedStopOnSignals scope(stop);
        ASSERT_TRUE(scope.owns());
        {
          const StopSignal other;
          const ScopedStopOnSignals second(other);
          EXPECT_FALSE(second.owns());
        }
        ASSERT_EQ(raise(sig), 0);
        ASSERT_EQ(gPreviousHandlerRuns, 0) << "the signal went to the previous handler";
        stop.Wait();  // returns: the signal raised the stop
        if (explicitRestore) {
          scope.Restore();
          ASSERT_EQ(raise(sig), 0);
          EXPECT_EQ(gPreviousHandlerRuns, 1);
        }
      }
      ASSERT_EQ(raise(sig), 0);
      EXPECT_EQ(gPreviousHandlerRuns, explicitRestore ? 2 : 1);
    }
  }
}

}  // namespace
}  // namespace mirvale::base
