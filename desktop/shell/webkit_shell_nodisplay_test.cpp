// Without a display the window backend cannot start: Run reports an error (the failed-start
// path of the program) instead of aborting the process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "desktop/shell/webkit_shell.h"

namespace mirvale::shell {
namespace {

TEST(WebKitGtkShellNoDisplayTest, RunFailsWithAnError) {
  // This process never opened a display, so GTK reads these afresh.
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  bool started = false;
  WindowSettings settings;
  settings.title = "Mirvale";
  settings.onStartup = [&](const base::Context&) { started = true; };
  auto shell = NewWebKitGtkShell();
  EXPECT_EQ(shell->Name(), "WebKitGTK");
  const base::Error err = shell->Run(settings);
  ASSERT_TRUE(err);
  EXPECT_THAT(err.message(), ::testing::HasSubstr("display"));
  EXPECT_FALSE(started);
}

}  // namespace
}  // namespace mirvale::shell
