// mirvale search TEXTO: the page's city search, one "NAME/UF" a line per municipality, best
// first (search/ranked.h).
#include <memory>

#include "desktop/cli/command.h"
#include "desktop/cli/command_setup.h"
#include "internal/domain/text.h"
#include "internal/search/ranked.h"

namespace mirvale::cli {
namespace {

struct SearchOptions {
  std::vector<std::string> words;
};

int runSearch(const SearchOptions& opt, Runtime& rt) {
  // The words are joined back into one text, so an unquoted "são josé" searches as one name.
  const std::string text = JoinWords(opt.words);
  // A text of blanks only is refused as a usage error before any search.
  if (domain::trimSpace(text).empty()) return rt.Usage("texto da busca vazio");
  // Each match becomes one "city/UF" line, in the order FindCities returns.
  for (const search::CityMatch& m : search::FindCities(text)) rt.Result(m.city + "/" + m.uf);
  return kExitOk;
}

}  // namespace

Command SetupSearch(CLI::App& parent) {
  auto opt = std::make_shared<SearchOptions>();
  CLI::App* cmd = NewCommand(
      parent, "search",
      "Procura cidades no catálogo pelo nome (até 50, as mais próximas do que foi digitado "
      "primeiro), cada uma com a sua UF",
      "mirvale search são josé");
  AddWords(cmd, "TEXTO", opt->words, "parte do nome; acentos e maiúsculas não importam");
  return {cmd, [opt](Runtime& rt) { return runSearch(*opt, rt); }};
}

}  // namespace mirvale::cli
