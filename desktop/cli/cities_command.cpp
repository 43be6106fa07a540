// mirvale cities UF: the catalogue's cities of one UF, one a line.
#include <memory>

#include "desktop/cli/command.h"
#include "desktop/cli/command_setup.h"
#include "internal/base/quote.h"
#include "internal/cities/catalog.h"

namespace mirvale::cli {
namespace {

struct CitiesOptions {
  std::string uf;
};

int runCities(const CitiesOptions& opt, Runtime& rt) {
  auto names = cities::ListCities(opt.uf);
  if (!names) {
    rt.Error("UF desconhecida: " + base::Shown(opt.uf) + " (mirvale ufs lista as UFs)");
    return kExitFailed;
  }
  for (const std::string& name : *names) rt.Result(name);
  return kExitOk;
}

}  // namespace

Command SetupCities(CLI::App& parent) {
  auto opt = std::make_shared<CitiesOptions>();
  CLI::App* cmd =
      NewCommand(parent, "cities", "Lista as cidades de uma UF no catálogo", "mirvale cities SC");
  cmd->add_option("UF", opt->uf, "sigla da unidade federativa, como SC")->type_name("")->required();
  return {cmd, [opt](Runtime& rt) { return runCities(*opt, rt); }};
}

}  // namespace mirvale::cli
