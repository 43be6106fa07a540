// The window and browser-mode shells, whose backends are modules (module.h) opened at the first
// Run. Before that they cost nothing; afterwards they behave exactly as the backends linked in
// would. When a module cannot be opened, Run returns the error, as for any failed start.
#pragma once

#include <memory>

#include "desktop/shell/browser_shell.h"
#include "desktop/shell/webkit_shell.h"

namespace mirvale::modules {

inline constexpr const char* kWebKitModule = "mirvale-webkit" MIRVALE_MODULE_SUFFIX;
inline constexpr const char* kBrowserModule = "mirvale-browser" MIRVALE_MODULE_SUFFIX;

// Name() is "WebKitGTK"; a Stop() before Run makes the later Run close its window at once.
std::unique_ptr<shell::Shell> NewWebKitGtkShellOnDemand();
// Name() is "Browser"; a Stop() before Run makes the later Run return right after it starts.
std::unique_ptr<shell::Shell> NewBrowserShellOnDemand(shell::BrowserOptions options);

}  // namespace mirvale::modules
