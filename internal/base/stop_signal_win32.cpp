#include "internal/base/stop_signal.h"

#include <windows.h>

#include "internal/base/win32.h"

namespace mirvale::base {
namespace {

// The StopSignal the console control handler raises; null when none owns the signals.
std::atomic<const StopSignal*> gSignalTarget{nullptr};
static_assert(std::atomic<const StopSignal*>::is_always_lock_free);

// Runs on a thread the system starts for the event. Ctrl-C, Ctrl-Break and closing the console
// stop the program's operation; returning TRUE keeps the default (ending the process at once)
// from running. Closing the console still ends the process a few seconds later, whatever the
// handler returns: the operation's own steps are written in one step each, so nothing is lost.
BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      if (const StopSignal* s = gSignalTarget.load()) {
        s->Raise();
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace

struct ScopedStopOnSignals::Saved {};

void ScopedStopOnSignals::SavedDeleter::operator()(Saved* s) const { delete s; }

StopSignal::StopSignal() {
  // Auto-reset: a Wait that returns takes the raise with it.
  const HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (event == nullptr) {
    err_ = Error::Wrap("creating the stop event", Win32Error(GetLastError()));
    return;
  }
  handles_[0] = reinterpret_cast<std::intptr_t>(event);
}

StopSignal::~StopSignal() {
  if (handles_[0] != -1) CloseHandle(reinterpret_cast<HANDLE>(handles_[0]));
}

void StopSignal::Raise() const {
  if (handles_[0] == -1) return;
  SetEvent(reinterpret_cast<HANDLE>(handles_[0]));
}

void StopSignal::Wait() const {
  if (handles_[0] == -1) return;
  WaitForSingleObject(reinterpret_cast<HANDLE>(handles_[0]), INFINITE);
}

ScopedStopOnSignals::ScopedStopOnSignals(const StopSignal& stop) {
  const StopSignal* expected = nullptr;
  if (!gSignalTarget.compare_exchange_strong(expected, &stop)) return;
  owns_ = true;
  SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

ScopedStopOnSignals::~ScopedStopOnSignals() { Restore(); }

void ScopedStopOnSignals::Restore() {
  if (!owns_ || restored_.exchange(true)) return;
  SetConsoleCtrlHandler(onConsoleEvent, FALSE);
  gSignalTarget.store(nullptr);
}

}  // namespace mirvale::base
