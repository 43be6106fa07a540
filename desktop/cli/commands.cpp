// The command table: every command of the command line, its arguments and help texts.
#include "desktop/cli/choices.h"
#include "desktop/cli/command.h"

namespace mirvale::cli {
namespace {

std::vector<std::string_view> listOf(std::span<const std::string_view> items) {
  return {items.begin(), items.end()};
}

const Option kDeployOption{"--deploy", "TIPO", "tipo de implantacao: ONPREMISE ou CLOUD",
                           kDefaultDeployType, listOf(kDeployTypes)};
const Option kEnvOption{"--env", "AMBIENTE", "tipo de ambiente: Default, Demo ou Teste",
                        kDefaultEnvType, listOf(kEnvTypes)};

}  // namespace

std::span<const CommandEntry> Commands() {
  static const CommandEntry kCommands[] = {
      {"add",
       "Adiciona uma cidade ao arquivo de parametros",
       "mirvale add SP \"Sao Jose dos Campos\" --deploy ONPREMISE --env Demo",
       {{"UF", "sigla da unidade federativa, como SP"},
        {"CIDADE", "nome da cidade (acentos e maiusculas nao importam)", true}},
       {kDeployOption, kEnvOption},
       RunAdd},
      {"import",
       "Adiciona muitas cidades de um arquivo, uma por linha: UF;CIDADE[;TIPO[;AMBIENTE]]",
       "mirvale import cidades.csv",
       {{"ARQUIVO",
         "arquivo com uma cidade por linha (- para a entrada padrao); separador ; ou ,; "
         "linhas em branco e comentarios (#) sao ignorados, um cabecalho (UF;CIDADE...) tambem"}},
       {},
       RunImport},
      {"list",
       "Lista as cidades do arquivo de parametros",
       "mirvale list --json",
       {},
       {{"--json",
         "",
         "uma linha JSON por cidade: rotulo, URL, coordenadas, ambiente e tipo",
         "",
         {}}},
       RunList},
      {"remove",
       "Remove uma cidade pelo seu rotulo, como a lista o mostra",
       "mirvale remove \"GOIANIA - GO - CLOUD\"",
       {{"ROTULO", "rotulo da cidade, como 'GOIANIA - GO - CLOUD'", true}},
       {},
       RunRemove},
      {"remove-all",
       "Remove todas as cidades (exige --yes)",
       "mirvale remove-all --yes",
       {},
       {{"--yes", "", "confirma a remocao de todas as cidades", "", {}}},
       RunRemoveAll},
      {"restore",
       "Desfaz a ultima alteracao: a copia de seguranca volta a ser o arquivo (repetir refaz)",
       "mirvale restore",
       {},
       {},
       RunRestore},
      {"ufs", "Lista as unidades federativas do catalogo", "mirvale ufs", {}, {}, RunUfs},
      {"cities",
       "Lista as cidades de uma UF no catalogo",
       "mirvale cities SC",
       {{"UF", "sigla da unidade federativa, como SC"}},
       {},
       RunCities},
      {"search",
       "Procura cidades no catalogo pelo nome (ate 50, as mais proximas primeiro)",
       "mirvale search sao jose",
       {{"TEXTO", "parte do nome; acentos e maiusculas nao importam", true}},
       {},
       RunSearch},
      {"check",
       "Confere as coordenadas de cada linha com a sede do municipio",
       "mirvale check --fix",
       {},
       {{"--json", "", "as linhas suspeitas como um array JSON", "", {}},
        {"--fix", "",
         "troca as coordenadas suspeitas pelas da sede (uma gravacao; restore desfaz)", "", {}}},
       RunCheck},
  };
  return kCommands;
}

}  // namespace mirvale::cli
