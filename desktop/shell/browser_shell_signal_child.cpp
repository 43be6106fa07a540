// Test support: a process that runs browser mode until a signal stops it, as `mirvale --serve`
// does, and then says how Run ended. Used by browser_shell_signal_test.
#include <cstdio>

#include "desktop/shell/browser_shell.h"

int main() {
  using namespace mirvale::shell;
  static const StaticFile files[] = {{"index.html", "text/html; charset=utf-8", "<html></html>"}};
  WindowSettings settings;
  settings.files = files;
  settings.bound.name = "App";
  settings.bound.methods.push_back(
      {"Echo", 1, [](const std::vector<std::string>& a) -> BoundResult { return a[0]; }});
  auto shell = NewBrowserShell();
  const mirvale::base::Error err = shell->Run(settings);
  std::printf("run returned: %s\n", err ? err.message().c_str() : "ok");
  return err ? 1 : 0;
}
