// mirvale add UF CIDADE [--deploy TIPO] [--env AMBIENTE]: one add, as the page's add button.
#include <memory>

#include "desktop/cli/city_suggestions.h"
#include "desktop/cli/command.h"
#include "desktop/cli/command_setup.h"
#include "desktop/cli/interrupt.h"
#include "desktop/cli/outcome_lines.h"
#include "internal/app/arguments.h"
#include "internal/app/service.h"
#include "internal/base/quote.h"
#include "internal/cities/catalog.h"
#include "internal/domain/record_types.h"
#include "internal/domain/text.h"

namespace mirvale::cli {
namespace {

struct AddOptions {
  std::string uf;
  std::vector<std::string> city;
  std::string deploy{domain::kDefaultDeployType};
  std::string env{domain::kDefaultEnvType};
};

int runAdd(const AddOptions& opt, Runtime& rt) {
  // Blanks around the words are the terminal's, not the city's (import trims them too).
  const std::string uf(domain::trimSpace(opt.uf));
  const std::string city(domain::trimSpace(JoinWords(opt.city)));
  if (uf.empty()) return rt.Usage("UF vazia");
  if (city.empty()) return rt.Usage("cidade vazia");
  // Nothing that could drive the terminal reaches the log's lines of the add.
  for (const std::string* word : {&uf, &city}) {
    if (base::NeedsQuoting(*word)) {
      return rt.Usage("caractere nao permitido em " + base::Shown(*word));
    }
  }
  // Judged before anything starts, in the words of `mirvale cities`.
  if (!cities::ListCities(uf)) {
    rt.Error("UF desconhecida: " + uf + " (mirvale ufs lista as UFs)");
    return kExitFailed;
  }
  desktop::Program& program = rt.program();

  // Ctrl-C gives up the geocoding; nothing is written then.
  InterruptScope interrupt;
  base::Context deadline = base::Context::WithTimeout(interrupt.context(), app::kAddTimeout);
  base::ScopedCancel release(deadline);
  app::AddReport report;
  if (base::Error err =
          program.service->AddCity(deadline, uf, city, opt.deploy, opt.env, &report)) {
    rt.Error(AddFailedLine(uf, city, err));
    if (err.Is(app::ErrCityNotInCatalogue)) {
      if (std::string near = CitySuggestions(uf, city); !near.empty()) rt.Error(near);
    }
    return kExitFailed;
  }
  rt.Result(AddedLine(uf, city));
  // Not a result: the row was written as geocoded; the warning is for the operator's eyes.
  if (!report.coordinatesWarning.empty()) rt.Error(report.coordinatesWarning);
  return kExitOk;
}

}  // namespace

Command SetupAdd(CLI::App& parent) {
  auto opt = std::make_shared<AddOptions>();
  CLI::App* cmd =
      NewCommand(parent, "add", "Adiciona uma cidade ao arquivo de parâmetros",
                 "mirvale add SP \"São José dos Campos\" --deploy ONPREMISE --env Demo");
  cmd->add_option("UF", opt->uf, "sigla da unidade federativa, como SP")->type_name("")->required();
  AddWords(cmd, "CIDADE", opt->city, "nome da cidade (acentos e maiúsculas não importam)");
  AddChoice(cmd, "--deploy", "TIPO", opt->deploy, domain::kDeployTypes,
            "tipo de implantação: " + domain::ListChoices(domain::kDeployTypes));
  AddChoice(cmd, "--env", "AMBIENTE", opt->env, domain::kEnvTypes,
            "tipo de ambiente: " + domain::ListChoices(domain::kEnvTypes));
  return {cmd, [opt](Runtime& rt) { return runAdd(*opt, rt); }};
}

}  // namespace mirvale::cli
