/*
 * Checks a caller's arguments before the service runs. CheckAddArguments first scans all four
 * values for control characters, naming the field and quoting its value, and then matches the
 * deploy and environment types against their lists. CheckRemoveArgument applies only the
 * control-character check, to the label. An empty Error means the arguments pass, and every error
 * text begins with "app:".
 */
#include "internal/app/arguments.h"

#include "internal/base/cat.h"
#include "internal/base/quote.h"
#include "internal/domain/record_types.h"

namespace mirvale::app {

using base::cat;

base::Error CheckAddArguments(std::string_view uf, std::string_view city,
                              std::string_view deployType, std::string_view envType) {
  const struct {
    std::string_view field;
    std::string_view value;
  } arguments[] = {
      {"UF", uf}, {"cidade", city}, {"tipo de implantacao", deployType}, {"ambiente", envType}};
  // Every value is scanned before the types are matched, so a type holding a control character is
  // reported as a control character rather than as an unknown type, and its quoted text shows the
  // character.
  for (const auto& a : arguments) {
    if (domain::HasControlCharacter(a.value)) {
      return base::Error::New(
          cat({"app: caractere de controle nao aceito em ", a.field, ": ", base::Quote(a.value)}));
    }
  }
  if (!domain::MatchType(deployType, domain::kDeployTypes)) {
    return base::Error::New(cat({"app: tipo de implantacao invalido ", base::Quote(deployType),
                                 " (use ", domain::ListChoices(domain::kDeployTypes), ")"}));
  }
  if (!domain::MatchType(envType, domain::kEnvTypes)) {
    return base::Error::New(cat({"app: ambiente invalido ", base::Quote(envType), " (use ",
                                 domain::ListChoices(domain::kEnvTypes), ")"}));
  }
  return base::Error();
}

base::Error CheckRemoveArgument(std::string_view label) {
  if (!domain::HasControlCharacter(label)) return base::Error();
  return base::Error::New(
      cat({"app: caractere de controle nao aceito no rotulo: ", base::Quote(label)}));
}
}  // namespace mirvale::app
