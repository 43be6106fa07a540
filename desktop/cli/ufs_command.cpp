// mirvale ufs: the catalogue's UFs, one a line. Reads only the built-in catalogue.
#include "desktop/cli/command.h"
#include "desktop/cli/command_setup.h"
#include "internal/cities/catalog.h"

namespace mirvale::cli {
namespace {

int runUfs(Runtime& rt) {
  auto ufs = cities::ListUFs();
  if (!ufs) {
    rt.Error("Erro: catalogo de municipios indisponivel");
    return kExitFailed;
  }
  for (const std::string& uf : *ufs) rt.Result(uf);
  return kExitOk;
}

}  // namespace

Command SetupUfs(CLI::App& parent) {
  return {NewCommand(parent, "ufs", "Lista as unidades federativas do catálogo", "mirvale ufs"),
          runUfs};
}

}  // namespace mirvale::cli
