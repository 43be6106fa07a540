#include "desktop/cli/interrupt.h"

namespace mirvale::cli {

InterruptScope::InterruptScope() {
  // Without a pipe Ctrl-C keeps its default effect: the process ends, the file stays whole.
  if (signal_.err()) return;
  handlers_.emplace(signal_);
  watcher_ = std::thread([this] { watch(); });
}

InterruptScope::~InterruptScope() {
  if (handlers_) handlers_->Restore();
  if (watcher_.joinable()) {
    closing_ = true;
    signal_.Raise();
    watcher_.join();
  }
}

void InterruptScope::watch() {
  signal_.Wait();
  if (closing_) return;
  handlers_->Restore();
  ctx_.Cancel();
}

}  // namespace mirvale::cli
