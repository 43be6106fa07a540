// The outcome lines of the operations, in the words of the window's activity log, so that the
// command line and the window report the same action alike. Outside texts (cities, UFs, labels)
// go in as base::Shown gives them.
#pragma once

#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace mirvale::cli {

// "Cidade <city>/<uf> adicionada." (city and UF as given)
std::string AddedLine(std::string_view uf, std::string_view city);
// "Cidade <city>/<uf> seria adicionada." (an import's dry run)
std::string WouldAddLine(std::string_view uf, std::string_view city);
// "Erro ao adicionar <city>/<uf>: <error>"
std::string AddFailedLine(std::string_view uf, std::string_view city, const base::Error& err);
// "Cidade '<label>' removida."
std::string RemovedLine(std::string_view label);
// "Erro ao remover '<label>': <error>"
std::string RemoveFailedLine(std::string_view label, const base::Error& err);
// "Erro ao remover todas as cidades: <error>"
std::string RemoveAllFailedLine(const base::Error& err);
// "Falha ao listar cidades adicionadas: <error>"
std::string ListFailedLine(const base::Error& err);

}  // namespace mirvale::cli
