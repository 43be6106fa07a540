/*
 * Passes argv through unchanged; ignores SIGPIPE while running, and to end, restores its default
 * action, then raises it.
 */
#include "desktop/process_setup.h"

#include <csignal>

namespace mirvale::desktop {

std::vector<std::string> PrepareProcess(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void KeepRunningOnClosedOutput() { std::signal(SIGPIPE, SIG_IGN); }

void EndByClosedOutput() {
  std::signal(SIGPIPE, SIG_DFL);
  std::raise(SIGPIPE);
}

}  // namespace mirvale::desktop
