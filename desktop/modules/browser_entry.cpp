// The entry points of mirvale-browser.so, browser mode.
#include "desktop/shell/browser_shell.h"
#include "mirvale_version.h"

extern "C" {

__attribute__((visibility("default"))) const char* mirvale_module_version() {
  return mirvale::kVersion;
}

// A new browser-mode shell with these options, owned by the caller.
__attribute__((visibility("default"))) mirvale::shell::Shell* mirvale_new_browser_shell(
    const mirvale::shell::BrowserOptions* options) {
  return mirvale::shell::NewBrowserShell(*options).release();
}

}  // extern "C"
