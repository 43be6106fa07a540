// The entry points of the module mirvale-webkit.so: the only symbols it exports (the static
// libraries inside it are linked with their symbols hidden).
#include "desktop/shell/webkit_shell.h"
#include "mirvale_version.h"

extern "C" {

// The version of the build the module comes from; the program refuses any other.
__attribute__((visibility("default"))) const char* mirvale_webkit_module_version() {
  return mirvale::kVersion;
}

// A new WebKitGTK shell, owned by the caller (delete it through the Shell interface).
__attribute__((visibility("default"))) mirvale::shell::WebKitGtkShell*
mirvale_webkit_module_new_shell() {
  return mirvale::shell::NewWebKitGtkShell().release();
}

}  // extern "C"
