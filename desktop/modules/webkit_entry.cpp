// The entry points of mirvale-webkit.so, the window backend.
#include "desktop/modules/module_export.h"
#include "desktop/shell/webkit_shell.h"
#include "mirvale_version.h"

extern "C" {

MIRVALE_MODULE_EXPORT const char* mirvale_module_version() { return mirvale::kVersion; }

// A new WebKitGTK shell, owned by the caller (deleted through its virtual destructor).
MIRVALE_MODULE_EXPORT mirvale::shell::Shell* mirvale_new_webkit_shell() {
  return mirvale::shell::NewWebKitGtkShell().release();
}

}  // extern "C"
