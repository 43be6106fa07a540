// mirvale search TEXTO: the page's city search, one "NAME/UF" a line, closest first; a name
// that several UFs have gives one line per UF, in catalogue order.
#include <map>
#include <memory>

#include "desktop/cli/command.h"
#include "desktop/cli/command_setup.h"
#include "internal/cities/catalog.h"
#include "internal/domain/text.h"
#include "internal/search/search.h"

namespace mirvale::cli {
namespace {

struct SearchOptions {
  std::vector<std::string> words;
};

// Every catalogue name with the UFs that have it, in catalogue order.
std::map<std::string, std::vector<std::string>, std::less<>> ufsByName() {
  std::map<std::string, std::vector<std::string>, std::less<>> out;
  for (const std::string& uf : cities::ListUFs().value_or(std::vector<std::string>{})) {
    for (const std::string& name : cities::ListCities(uf).value_or(std::vector<std::string>{})) {
      out[name].push_back(uf);
    }
  }
  return out;
}

int runSearch(const SearchOptions& opt, Runtime& rt) {
  const std::string text = JoinWords(opt.words);
  if (domain::trimSpace(text).empty()) return rt.Usage("texto da busca vazio");
  const auto ufs = ufsByName();
  for (const std::string& name : search::SearchCities(text)) {
    auto it = ufs.find(name);
    if (it == ufs.end()) continue;
    for (const std::string& uf : it->second) rt.Result(name + "/" + uf);
  }
  return kExitOk;
}

}  // namespace

Command SetupSearch(CLI::App& parent) {
  auto opt = std::make_shared<SearchOptions>();
  CLI::App* cmd = NewCommand(
      parent, "search",
      "Procura cidades no catálogo pelo nome (até 50 nomes, os mais próximos primeiro), "
      "cada uma com a sua UF",
      "mirvale search são josé");
  AddWords(cmd, "TEXTO", opt->words, "parte do nome; acentos e maiúsculas não importam");
  return {cmd, [opt](Runtime& rt) { return runSearch(*opt, rt); }};
}

}  // namespace mirvale::cli
