/*
 * Runs the start-up callback on a thread of its own, handing it the helper's cancelable context;
 * Stop, or the destructor, cancels that context and joins the thread.
 */
#include "desktop/shell/startup_thread.h"

#include <system_error>
#include <utility>

namespace mirvale::shell {

StartupThread::~StartupThread() { Stop(); }

base::Error StartupThread::Start(std::function<void(const base::Context&)> onStartup) {
  if (!onStartup) return {};
  try {
    thread_ = std::thread([fn = std::move(onStartup), ctx = ctx_] { fn(ctx); });
  } catch (const std::system_error& e) {
    return base::Error::Wrap("shell: cannot start the start-up callback",
                             base::SysError(e.code().value()));
  }
  return {};
}

void StartupThread::Stop() {
  // Cancel before joining, so a callback that is waiting on the context returns and the join does
  // not block on it.
  ctx_.Cancel();
  if (thread_.joinable()) thread_.join();
}

}  // namespace mirvale::shell
