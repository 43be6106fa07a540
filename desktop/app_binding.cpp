// The bound object "App": one entry per bound method, with its arity.
#include "desktop/app_binding.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mirvale::desktop {

namespace {

using Args = std::vector<std::string>;
using List = std::optional<std::vector<std::string>>;

shell::BoundMethod method(std::string name, std::size_t arity,
                          std::function<shell::BoundResult(const Args&)> invoke) {
  return shell::BoundMethod{std::move(name), arity, std::move(invoke)};
}

}  // namespace

shell::BoundObject BindApp(std::shared_ptr<App> app) {
  // The shell checks the argument count against the arity before calling.
  std::vector<shell::BoundMethod> m;
  m.push_back(
      method("ListUFs", 0, [app](const Args&) { return shell::BoundResult(app->ListUFs()); }));
  m.push_back(method("ListCities", 1,
                     [app](const Args& a) { return shell::BoundResult(app->ListCities(a[0])); }));
  m.push_back(method("SearchCities", 1, [app](const Args& a) {
    return shell::BoundResult(List(app->SearchCities(a[0])));
  }));
  m.push_back(
      method("ListAdded", 0, [app](const Args&) { return shell::BoundResult(app->ListAdded()); }));
  m.push_back(method("AddCity", 4, [app](const Args& a) {
    return shell::BoundResult(app->AddCity(a[0], a[1], a[2], a[3]));
  }));
  m.push_back(method("RemoveCity", 1,
                     [app](const Args& a) { return shell::BoundResult(app->RemoveCity(a[0])); }));
  m.push_back(
      method("RemoveAll", 0, [app](const Args&) { return shell::BoundResult(app->RemoveAll()); }));
  m.push_back(
      method("Refresh", 0, [app](const Args&) { return shell::BoundResult(app->Refresh()); }));
  m.push_back(method("GetLogs", 0,
                     [app](const Args&) { return shell::BoundResult(List(app->GetLogs())); }));
  m.push_back(method("GetDeployTypes", 0, [app](const Args&) {
    return shell::BoundResult(List(app->GetDeployTypes()));
  }));
  m.push_back(method("GetEnvTypes", 0,
                     [app](const Args&) { return shell::BoundResult(List(app->GetEnvTypes())); }));
  // Beyond the eleven: the map dialog's data, one JSON text (map_data.h).
  m.push_back(method("GetMapData", 0,
                     [app](const Args&) { return shell::BoundResult(app->GetMapData()); }));
  // The page's search, each result with its UF (one JSON text).
  m.push_back(method("FindCities", 1,
                     [app](const Args& a) { return shell::BoundResult(app->FindCities(a[0])); }));
  // The history of versions ("Desfazer" and the history view) and the file being worked on.
  m.push_back(method("GetHistory", 0,
                     [app](const Args&) { return shell::BoundResult(app->GetHistory()); }));
  m.push_back(method("Undo", 0, [app](const Args&) { return shell::BoundResult(app->Undo()); }));
  m.push_back(method("RestoreVersion", 1, [app](const Args& a) {
    return shell::BoundResult(app->RestoreVersion(a[0]));
  }));
  m.push_back(method("GetFileState", 0,
                     [app](const Args&) { return shell::BoundResult(app->GetFileState()); }));
  return shell::BoundObject{"App", std::move(m)};
}

}  // namespace mirvale::desktop
