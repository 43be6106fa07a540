// The program's entry point: opens the log file, loads the configuration, builds the repository,
// the geocoder, the registry service and App, then runs the shell with one window that shows the
// page and has App bound to it, until the window closes.
//
//   mirvale                      the desktop window (WebKitGTK)
//   mirvale --serve [--port N]   browser mode: the same page and App over HTTP on 127.0.0.1
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "desktop/app.h"
#include "desktop/app_binding.h"
#include "desktop/frontend/frontend_files.h"
#include "desktop/shell/browser_shell.h"
#include "desktop/shell/shell.h"
#include "mirvale_version.h"
#if MIRVALE_HAVE_WEBKITGTK
#include "desktop/shell/webkit_module.h"
#endif
#include "internal/app/service.h"
#include "internal/config/config.h"
#include "internal/config/logger.h"
#include "internal/geocode/client.h"
#include "internal/xmlrepo/file_repo.h"

namespace {

using namespace mirvale;

struct Options {
  bool version = false;
  bool serve = false;
  int port = 0;
};

// Reads the command line; false (after a usage line on standard error) when it is not understood.
bool parseOptions(int argc, char** argv, Options& opts) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--version") {
      opts.version = true;
    } else if (arg == "--serve") {
      opts.serve = true;
    } else if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      long port = std::strtol(argv[++i], &end, 10);
      if (*argv[i] == '\0' || *end != '\0' || port < 0 || port > 65535) return false;
      opts.port = static_cast<int>(port);
    } else {
      return false;
    }
  }
  return true;
}

std::unique_ptr<shell::Shell> newShell(const Options& opts) {
  if (opts.serve) {
    shell::BrowserOptions browser;
    browser.port = opts.port;
    return shell::NewBrowserShell(browser);
  }
#if MIRVALE_HAVE_WEBKITGTK
  return shell::NewWebKitGtkShellOnDemand();
#else
  return nullptr;  // this build has no window backend
#endif
}

}  // namespace

int main(int argc, char** argv) {
  Options opts;
  if (!parseOptions(argc, argv, opts)) {
    std::fputs("uso: mirvale [--version] [--serve [--port N]]\n", stderr);
    return 2;
  }
  if (opts.version) {
    std::printf("mirvale %s\n", mirvale::kVersion);
    return 0;
  }
  // A closed standard output (the activity log also goes there) must not end the process.
  std::signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<shell::Shell> sh = newShell(opts);
  if (!sh) {
    std::fputs("mirvale: esta versao so funciona com --serve\n", stderr);
    return 2;
  }

  config::OpenLogFile();
  config::LogStartupLine(sh->Name());
  auto cfg = config::Load();
  if (!cfg) config::LogFatal("erro ao carregar .env: " + cfg.error().message());

  auto repo = xmlrepo::NewFileRepo(cfg->XMLPath);
  // Reads MIRVALE_NOMINATIM_URL, so it comes after Load has applied .env.
  auto geocoder = geocode::NewNominatimClientFromEnv();
  auto svc = app::NewService(repo, geocoder, [](std::string_view line) { config::LogEntry(line); });
  config::LogEntry("Repositorio XML: " + cfg->XMLPath);
  std::shared_ptr<desktop::App> application = desktop::NewApp(svc);

  shell::WindowSettings window;
  window.title = "Mirvale";
  window.maximised = true;
  window.resizable = true;
  window.width = 1024;
  window.height = 768;
  window.background = shell::Colour{27, 38, 54, 255};
  window.files = frontend::FrontendFiles();
  window.onStartup = [application](const base::Context& ctx) { application->startup(ctx); };
  window.bound = desktop::BindApp(application);

  if (base::Error err = sh->Run(window)) {
    config::LogEntry("erro ao iniciar aplicacao " + std::string(sh->Name()) + ": " +
                     err.message());
  }
  config::CloseLogFile();
  return 0;
}
