#include "desktop/shell/startup_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace mirvale::shell {
namespace {

using namespace std::chrono_literals;

// The callback runs beside its starter and sees a live context; Stop ends the context and returns
// only once the callback has returned, whether Stop is called or the helper goes out of scope.
TEST(StartupThreadTest, StopEndsTheContextAndWaitsForTheCallback) {
  for (const bool explicitStop : {true, false}) {
    SCOPED_TRACE(explicitStop ? "Stop" : "destructor");
    std::atomic<bool> entered{false};
    std::atomic<bool> sawCancel{false};
    std::atomic<bool> returned{false};
    std::thread::id callbackThread;
    {
      StartupThread startup;
      ASSERT_FALSE(startup.Start([&](const base::Context& ctx) {
        callbackThread = std::this_thread::get_id();
        entered = true;
        sawCancel = base::Is(ctx.Wait(60s), base::kCanceled);
        std::this_thread::sleep_for(20ms);  // a callback slow to notice: Stop must still wait
        returned = true;
      }));
      while (!entered) std::this_thread::sleep_for(1ms);
      EXPECT_FALSE(startup.context().Done());
      EXPECT_FALSE(returned);
      if (explicitStop) {
        startup.Stop();
        EXPECT_TRUE(returned);
        startup.Stop();  // a second Stop is harmless
      }
    }
    EXPECT_TRUE(returned);
    EXPECT_TRUE(sawCancel);
    EXPECT_NE(callbackThread, std::this_thread::get_id());
  }
}

TEST(StartupThreadTest, NoCallbackStartsNothing) {
  StartupThread startup;
  EXPECT_FALSE(startup.Start(nullptr));
  startup.Stop();
  EXPECT_TRUE(startup.context().Done());
}

}  // namespace
}  // namespace mirvale::shell
