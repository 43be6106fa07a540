// App: the one back-end object bound to the page, and the activity log that the page polls.
//
// Every bound method may run on its own thread at the same time as the others. The activity log
// is guarded by logMu_, held only to append, trim or copy; the service is never called under it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/map_data.h"
#include "internal/app/arguments.h"
#include "internal/app/service.h"
#include "internal/base/context.h"
#include "internal/base/error.h"

namespace mirvale::desktop {

class App {
 public:
  // The activity log keeps this many newest lines.
  static constexpr std::size_t kMaxLogLines = 200;
  explicit App(std::shared_ptr<app::Service> svc,
               std::chrono::steady_clock::duration addTimeout = app::kAddTimeout);

  // The start-up hook: stores the shell's context and does nothing else.
  void startup(const base::Context& ctx);

  // Bound methods. A list result of std::nullopt is "no list" (null on the page).
  std::optional<std::vector<std::string>> ListUFs();
  std::optional<std::vector<std::string>> ListCities(std::string_view uf);
  std::vector<std::string> SearchCities(std::string_view query);
  // The page's search: at most 50 municipalities, each with its UF, ranked for typing
  // (search/ranked.h), as one JSON text: [{"city": "TRINDADE", "uf": "PE"}, ...].
  std::string FindCities(std::string_view query);
  // The rows' labels; no list when the file cannot be read (the activity log says why).
  std::optional<std::vector<std::string>> ListAdded();
  // The four text methods answer "" on success, else the error's text. AddCity refuses what
  // CheckAddArguments refuses, writing nothing; what it accepts reaches the service unchanged.
  std::string AddCity(std::string_view uf, std::string_view city, std::string_view deployType,
                      std::string_view envType);
  // RemoveCity refuses what CheckRemoveArgument refuses; a removal that matched no row fails
  // (app::ErrNoSuchRow) with its own activity line, as any failed removal.
  std::string RemoveCity(std::string_view label);
  std::string RemoveAll();
  std::string Refresh();
  std::vector<std::string> GetLogs();
  std::vector<std::string> GetDeployTypes();
  std::vector<std::string> GetEnvTypes();
  // The map's data: every seat and every row with its coordinates check, as one JSON text
  // (map_data.h). A file that cannot be read gives the seats, no rows and the error.
  std::string GetMapData();
  // The history view's data, one JSON text: {"path", "versions": [...], "error"?}, the versions
  // newest first as history_view.h gives them.
  std::string GetHistory();
  // "Desfazer": puts back the version that this object's last change (add, remove, remove all)
  // replaced, only while the file is still as that change left it: another program's later
  // change is never undone in its place. RestoreVersion puts back the version numbered `id` (its
  // decimal text). One JSON text each: {"restored": "<what, for the operator>"} or {"error"}.
  std::string Undo();
  std::string RestoreVersion(std::string_view id);
  // {"path", "version"}: the parameter file's path and a text that changes whenever the file may
  // have (one stat, never a read), which the page compares to notice another program's change.
  std::string GetFileState();

  // Appends "[HH:MM:SS] message" (local time) to the activity log and to standard output; the
  // line to standard output is dropped rather than waited for (see StandardOutputLines). The
  // message is one line whatever it holds (base::OneLine): an error may carry a server's text.
  void log(std::string_view message);

 private:
  // What "Desfazer" would undo: the version kept by a change made here, and the file's state
  // (GetFileState's version) right after it.
  struct OwnChange {
    std::uint64_t version;
    std::string fileState;
  };
  // The newest kept version's number, if any can be read.
  std::optional<std::uint64_t> newestVersion();
  void rememberOwnChange(std::optional<std::uint64_t> newestBefore);
  std::string restore(std::uint64_t id, bool undo);
  // The activity line and the answer of a failed undo or restore.
  std::string restoreFailed(bool undo, const std::string& message);

  std::mutex undoMu_;
  std::optional<OwnChange> ownChange_;  // guarded by undoMu_
  std::mutex ctxMu_;                    // startup() runs on a shell thread
  base::Context ctx_ = base::Context::Background();
  const std::shared_ptr<app::Service> svc_;
  std::vector<std::string> logs_;  // guarded by logMu_, oldest first
  std::mutex logMu_;
  const std::chrono::steady_clock::duration addTimeout_;
  MapDataCache mapData_;
};

std::shared_ptr<App> NewApp(std::shared_ptr<app::Service> svc,
                            std::chrono::steady_clock::duration addTimeout = app::kAddTimeout);

}  // namespace mirvale::desktop
