// The Windows window's start under Wine, where no WebView2 runtime can be installed: every way it
// cannot start ends Run with an error, never with a crash or a hang.
#include "desktop/shell/webview2_shell.h"

#include <gtest/gtest.h>

#include <atomic>

namespace mirvale::shell {
namespace {

TEST(WebView2ShellTest, PreflightRefusalEndsRunBeforeAnyWindow) {
  std::atomic<int> started{0};
  auto shell = NewWebView2Shell({.preflight = [] { return base::Error::New("declined"); }});
  EXPECT_EQ(shell->Name(), "WebView2");
  WindowSettings settings;
  settings.onStartup = [&](const base::Context&) { ++started; };
  const base::Error err = shell->Run(settings);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "declined");
  EXPECT_EQ(started, 0);
}

TEST(WebView2ShellTest, NoRuntimeEndsRunWithAnError) {
  // The SDK's loader sits beside this test; with no runtime it cannot create the environment.
  auto shell = NewWebView2Shell({.preflight = [] { return base::Error(); }});
  WindowSettings settings;
  settings.title = "Mirvale";
  const base::Error err = shell->Run(settings);
  ASSERT_TRUE(err);
  EXPECT_NE(err.message().find("webview2"), std::string::npos) << err.message();
  // A second Run on the same shell behaves the same.
  EXPECT_TRUE(shell->Run(settings));
}

}  // namespace
}  // namespace mirvale::shell
