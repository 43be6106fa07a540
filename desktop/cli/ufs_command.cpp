// mirvale ufs: the catalogue's UFs, one a line. Reads only the built-in catalogue.
#include "desktop/cli/command.h"
#include "internal/cities/catalog.h"

namespace mirvale::cli {

int RunUfs(const Args&, Runtime& rt) {
  auto ufs = cities::ListUFs();
  if (!ufs) {
    rt.Error("Erro: catalogo de municipios indisponivel");
    return kExitFailed;
  }
  for (const std::string& uf : *ufs) rt.Result(uf);
  return kExitOk;
}

}  // namespace mirvale::cli
