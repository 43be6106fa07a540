// mirvale search TEXTO: the page's city search, one name a line, closest first.
#include "desktop/cli/command.h"
#include "internal/search/search.h"

namespace mirvale::cli {

int RunSearch(const Args& args, Runtime& rt) {
  for (const std::string& name : search::SearchCities(args.value("TEXTO"))) rt.Result(name);
  return kExitOk;
}

}  // namespace mirvale::cli
