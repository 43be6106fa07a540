// The window backend as a module opened on demand.
//
// The WebKitGTK backend pulls in the whole web view (GTK, WebKit and about 150 more shared
// libraries), which costs a command-line run far more than its own work. So the program does not
// link it: the backend is built as the module mirvale-webkit.so, and the shell returned here
// opens it with dlopen only when Run is called, that is when a window is about to open. The
// window then behaves exactly as the backend linked in would.
//
// The module is looked for beside the executable (the build tree) and then in
// ../lib/mirvale/ relative to it (an installed program in <prefix>/bin). It must come from the
// same build as the program: a module of another version is refused.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "desktop/shell/webkit_shell.h"

namespace mirvale::shell {

// The module's file name and the symbols it exports (plain C names, looked up with dlsym).
inline constexpr const char* kWebKitModuleFile = "mirvale-webkit.so";
inline constexpr const char* kWebKitModuleVersionSymbol = "mirvale_webkit_module_version";
inline constexpr const char* kWebKitModuleFactorySymbol = "mirvale_webkit_module_new_shell";

// A WebKitGTK shell whose backend is opened at the first Run. Name() is "WebKitGTK" before and
// after; Stop() before Run makes the later Run close its window at once, as the backend does.
// When the module cannot be opened, Run returns an error naming each place it looked.
std::unique_ptr<WebKitGtkShell> NewWebKitGtkShellOnDemand();

// The places the module is looked for, in order, for an executable at `exePath`.
std::vector<std::string> WebKitModuleCandidates(const std::string& exePath);

}  // namespace mirvale::shell
