// The window backend on Windows: a Win32 window holding a Microsoft Edge WebView2, which shows the
// page from the compiled-in file set (answered to its resource requests on the page's own origin)
// and carries the bridge as web messages. WebView2Loader.dll is loaded from the program's folder
// at run time; before the window exists, the pre-flight makes sure a runtime is installed.
#pragma once

#include <functional>
#include <memory>

#include "desktop/shell/shell.h"
#include "internal/base/error.h"

struct ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

namespace mirvale::shell {

struct WebView2Options {
  // Runs before anything else; an error ends Run with it. Default: EnsureRuntimeOnThisMachine.
  std::function<base::Error()> preflight;
  // Creates the web view's environment and reports it to `done`, returning an HRESULT, as the
  // loader's CreateCoreWebView2EnvironmentWithOptions does with the runtime's default folders.
  // Default: that entry point of WebView2Loader.dll beside the program. Tests put a double here.
  std::function<long(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done)>
      createEnvironment;
};

// Name() is "WebView2".
std::unique_ptr<Shell> NewWebView2Shell(WebView2Options options = {});

}  // namespace mirvale::shell
