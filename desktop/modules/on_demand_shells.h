// The window and browser-mode shells, whose backends are modules (module.h) opened at the first
// Run. Before that they cost nothing; afterwards they behave exactly as the backends linked in
// would. When a module cannot be opened, Run returns the error, as for any failed start.
#pragma once

#include <memory>

#include "desktop/shell/browser_shell.h"
#include "desktop/shell/webkit_shell.h"

namespace mirvale::modules {

extern const char* const kWebKitModule;   // "mirvale-webkit.so" (".dll" on Windows)
extern const char* const kBrowserModule;  // "mirvale-browser.so" (".dll" on Windows)

// Name() is "WebKitGTK"; a Stop() before Run makes the later Run close its window at once.
std::unique_ptr<shell::Shell> NewWebKitGtkShellOnDemand();
// Name() is "Browser"; a Stop() before Run makes the later Run return right after it starts.
std::unique_ptr<shell::Shell> NewBrowserShellOnDemand(shell::BrowserOptions options);

}  // namespace mirvale::modules
