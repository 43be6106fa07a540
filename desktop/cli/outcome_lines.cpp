/*
 * Builds the one-line reports of the add, remove, remove-all and list outcomes in the wording the
 * window's activity log uses. Each outside text goes through base::Shown, and an error's message
 * is appended after a colon as it comes.
 */
#include "desktop/cli/outcome_lines.h"

#include "internal/base/quote.h"

namespace mirvale::cli {

// The city comes before the UF in the text, though the parameters take the UF first.
std::string AddedLine(std::string_view uf, std::string_view city) {
  return "Cidade " + base::Shown(city) + "/" + base::Shown(uf) + " adicionada.";
}

// Same shape as AddedLine, with "seria" in place of the past tense.
std::string WouldAddLine(std::string_view uf, std::string_view city) {
  return "Cidade " + base::Shown(city) + "/" + base::Shown(uf) + " seria adicionada.";
}

std::string AddFailedLine(std::string_view uf, std::string_view city, const base::Error& err) {
  return "Erro ao adicionar " + base::Shown(city) + "/" + base::Shown(uf) + ": " + err.message();
}

std::string RemovedLine(std::string_view label) {
  return "Cidade '" + base::Shown(label) + "' removida.";
}

std::string RemoveFailedLine(std::string_view label, const base::Error& err) {
  return "Erro ao remover '" + base::Shown(label) + "': " + err.message();
}

std::string RemoveAllFailedLine(const base::Error& err) {
  return "Erro ao remover todas as cidades: " + err.message();
}

std::string ListFailedLine(const base::Error& err) {
  return "Falha ao listar cidades adicionadas: " + err.message();
}

}  // namespace mirvale::cli
