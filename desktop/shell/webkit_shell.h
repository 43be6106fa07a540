// The window backend for Linux: GTK 3 and WebKitGTK 4.1.
//
// Run opens one window with a web view that loads the page from the compiled-in file set under
// the custom scheme mirvale://app/ (the document at "/", files by their path, 404 for names not
// in the set, 405 for any method but GET). The bridge script goes at the start of the document's
// <head>; page-to-shell calls arrive through the script message handler "mirvale" (with replies),
// each runs on a thread of its own, and its result is handed back to the main loop, which
// answers the page's postMessage promise with it.
// Developer tools, the context menu, navigation away from the page and new windows are off.
//
// Run must be called on the process's main thread. It returns an error when GTK cannot start
// (no display), and otherwise when the window has closed and the calls in flight have finished;
// their replies are dropped on the main thread. While Run runs, SIGINT and SIGTERM close the
// window as the operator would; when it returns, they have their default action again.
#pragma once

#include <memory>

#include "desktop/shell/shell.h"

namespace mirvale::shell {

// The scheme and origin the page is served from.
inline constexpr std::string_view kPageScheme = "mirvale";
inline constexpr std::string_view kPageOrigin = "mirvale://app";

// Name() is "WebKitGTK". Stop() closes the window, as the operator would.
std::unique_ptr<Shell> NewWebKitGtkShell();

}  // namespace mirvale::shell
