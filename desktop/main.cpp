// The program's entry point. Without a command it opens the log file, loads the configuration,
// builds the repository, the geocoder, the registry service and App, then runs the shell with one
// window that shows the page and has App bound to it, until the window closes. With a command it
// runs that one operation on the same start-up and exits.
//
//   mirvale                      the desktop window (WebKitGTK, opened on demand)
//   mirvale --serve [--port N]   browser mode: the same page and App over HTTP on 127.0.0.1
//                                (also opened on demand)
//   mirvale COMMAND ...          one operation from a terminal (mirvale --help lists them)
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "desktop/app.h"
#include "desktop/app_binding.h"
#include "desktop/cli/command_line.h"
#include "desktop/frontend/frontend_files.h"
#include "desktop/modules/on_demand_shells.h"
#include "desktop/process_setup.h"
#include "desktop/queued_line_writer.h"
#include "desktop/shell/shell.h"
#if MIRVALE_HAVE_WEBVIEW2
#include "desktop/shell/webview2_shell.h"
#endif
#include "desktop/startup.h"
#include "internal/config/logger.h"

namespace {

using namespace mirvale;

std::unique_ptr<shell::Shell> newShell(const cli::ParsedCommandLine& opts) {
  if (opts.serve) {
    shell::BrowserOptions browser;
    browser.port = opts.port;
    return modules::NewBrowserShellOnDemand(browser);
  }
#if MIRVALE_HAVE_WEBKITGTK
  return modules::NewWebKitGtkShellOnDemand();
#elif MIRVALE_HAVE_WEBVIEW2
  return shell::NewWebView2Shell();
#else
  return nullptr;  // this build has no window backend
#endif
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = desktop::PrepareProcess(argc, argv);
  std::vector<const char*> argp;
  for (const std::string& a : args) argp.push_back(a.c_str());
  argp.push_back(nullptr);
  cli::ParsedCommandLine opts =
      cli::ParseCommandLine(static_cast<int>(args.size()), argp.data(), stdout, stderr);
  if (opts.exitNow) return *opts.exitNow;
  desktop::KeepRunningOnClosedOutput();
  if (opts.run) {
    const int status = cli::RunCommand(opts, stdout, stderr);
    if (status == cli::kExitClosedPipe) {
      // Ended as git and the GNU tools end when their reader goes: by SIGPIPE, now that the log
      // is closed; the status is the fallback should the signal not end the process.
      desktop::EndByClosedOutput();
    }
    return status;
  }

  std::unique_ptr<shell::Shell> sh = newShell(opts);
  if (!sh) {
    std::fputs("mirvale: esta versao so funciona com --serve\n", stderr);
    return 2;
  }

  // Rows a write leaves out are named in the activity log too. The App is made after the
  // repository, and before any call can write.
  auto activity = std::make_shared<std::weak_ptr<desktop::App>>();
  xmlrepo::FileRepoOptions repoOptions;
  repoOptions.onDropped = [activity](const xmlrepo::DroppedRow& row) {
    if (auto app = activity->lock()) app->log(desktop::DroppedRowLine(row));
  };
  desktop::Program program = desktop::StartProgram(sh->Name(), std::move(repoOptions));
  std::shared_ptr<desktop::App> application = desktop::NewApp(program.service);
  *activity = application;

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

  int status = 0;
  if (base::Error err = sh->Run(window)) {
    // Also on standard error: started from a terminal, the operator sees why. Browser mode then
    // ends with status 1 (a script waiting for its address must not take the start for a
    // success); the window keeps 0, as a desktop start that the shell could not prepare does.
    config::LogAndTell("erro ao iniciar aplicacao " + std::string(sh->Name()) + ": " +
                       err.message());
    if (opts.serve) status = 1;
  }
  // The last activity lines (a call that ended as the window closed) get a moment to reach
  // standard output; one that nobody reads costs no more than this.
  desktop::StandardOutputLines().Flush(std::chrono::milliseconds(250));
  desktop::StopProgram();
  return status;
}
