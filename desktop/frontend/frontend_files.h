// The page's files (index.html and assets/...), compiled into the program from
// desktop/frontend/dist at build time.
#pragma once

#include <span>

#include "desktop/shell/shell.h"

namespace mirvale::frontend {

// Every file of the built page, sorted by path; the data lives for the whole run.
std::span<const shell::StaticFile> FrontendFiles();

}  // namespace mirvale::frontend
