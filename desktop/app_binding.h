// Presents App to the desktop shell as the bound object "App" with its eleven methods and the
// map's GetMapData. The shell
// calls them on threads of its own, several at once; App is safe for that (see app.h).
#pragma once

#include <memory>

#include "desktop/app.h"
#include "desktop/shell/shell.h"

namespace mirvale::desktop {

// Each method takes its arguments as texts, in the page's order, and calls the same-named method
// of `app`, which the returned object keeps alive.
shell::BoundObject BindApp(std::shared_ptr<App> app);

}  // namespace mirvale::desktop
