// The entry points of mirvale-browser.so, browser mode.
#include "desktop/modules/module_export.h"
#include "desktop/shell/browser_shell.h"
#include "mirvale_version.h"

extern "C" {

MIRVALE_MODULE_EXPORT const char* mirvale_module_version() { return mirvale::kVersion; }

// A new browser-mode shell with these options, owned by the caller.
MIRVALE_MODULE_EXPORT mirvale::shell::Shell* mirvale_new_browser_shell(
    const mirvale::shell::BrowserOptions* options) {
  return mirvale::shell::NewBrowserShell(*options).release();
}

}  // extern "C"
