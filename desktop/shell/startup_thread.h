// The window's start-up callback (WindowSettings::onStartup) on a thread of its own, with a
// context that ends when the shell stops. Both backends run it the same way through this.
#pragma once

#include <functional>
#include <thread>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace mirvale::shell {

class StartupThread {
 public:
  StartupThread() = default;
  // Stop().
  ~StartupThread();
  StartupThread(const StartupThread&) = delete;
  StartupThread& operator=(const StartupThread&) = delete;

  // Calls `onStartup` (nothing when it is empty) on a new thread with context(). An error when
  // the thread cannot be started; the callback then never runs. At most once per object.
  base::Error Start(std::function<void(const base::Context&)> onStartup);

  // Ends the context and waits for the callback to return. Called by the thread that called
  // Start; again, it does nothing.
  void Stop();

  // What the callback receives; ended (canceled) by Stop.
  const base::Context& context() const { return ctx_; }

 private:
  const base::Context ctx_ = base::Context::WithCancel(base::Context::Background());
  std::thread thread_;
};

}  // namespace mirvale::shell
