// mirvale cities UF: the catalogue's cities of one UF, one a line.
#include "desktop/cli/command.h"
#include "internal/cities/catalog.h"

namespace mirvale::cli {

int RunCities(const Args& args, Runtime& rt) {
  const std::string& uf = args.value("UF");
  auto names = cities::ListCities(uf);
  if (!names) {
    rt.Error("UF desconhecida: " + uf + " (mirvale ufs lista as UFs)");
    return kExitFailed;
  }
  for (const std::string& name : *names) rt.Result(name);
  return kExitOk;
}

}  // namespace mirvale::cli
