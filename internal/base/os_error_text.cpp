/*
 * Gives Portuguese texts for common error conditions from a fixed table, and the platform's text
 * for anything else. ErrnoText casts an errno straight to std::errc, which works because
 * std::errc's values are the errno values, then asks PortugueseErrorText. An empty answer from the
 * lookup is the signal to fall back.
 */
#include "internal/base/os_error_text.h"

#include "internal/base/errno_text.h"

namespace mirvale::base {
namespace {

// One table row: the portable condition and its text.
struct Entry {
  std::errc condition;
  std::string_view text;
};

// The errors an operator meets: files and folders, disks, ports and connections.
constexpr Entry kTexts[] = {
    {std::errc::no_such_file_or_directory, "arquivo ou pasta inexistente"},
    {std::errc::permission_denied, "permissao negada"},
    {std::errc::operation_not_permitted, "operacao nao permitida"},
    {std::errc::file_exists, "o arquivo ja existe"},
    {std::errc::is_a_directory, "e uma pasta"},
    {std::errc::not_a_directory, "nao e uma pasta"},
    {std::errc::directory_not_empty, "pasta nao vazia"},
    {std::errc::no_space_on_device, "sem espaco livre no disco"},
    {std::errc::read_only_file_system, "sistema de arquivos somente leitura"},
    {std::errc::filename_too_long, "nome de arquivo longo demais"},
    {std::errc::too_many_symbolic_link_levels, "links simbolicos demais no caminho"},
    {std::errc::too_many_files_open, "arquivos abertos demais neste programa"},
    {std::errc::too_many_files_open_in_system, "arquivos abertos demais no sistema"},
    {std::errc::io_error, "erro de leitura ou gravacao no dispositivo"},
    {std::errc::device_or_resource_busy, "dispositivo ou recurso ocupado"},
    {std::errc::not_enough_memory, "memoria insuficiente"},
    {std::errc::broken_pipe, "a outra ponta fechou o canal"},
    {std::errc::address_in_use, "endereco ja em uso (outro programa usa essa porta)"},
    {std::errc::address_not_available, "endereco indisponivel neste computador"},
    {std::errc::connection_refused, "conexao recusada"},
    {std::errc::connection_reset, "conexao encerrada pelo outro lado"},
    {std::errc::timed_out, "tempo esgotado"},
    {std::errc::network_unreachable, "rede inalcancavel"},
    {std::errc::host_unreachable, "computador inalcancavel"},
};

}  // namespace

// A linear scan of the table; the first matching row wins.
std::string_view PortugueseErrorText(std::errc condition) {
  for (const Entry& e : kTexts) {
    if (e.condition == condition) return e.text;
  }
  // Empty for any unlisted value, including 0 and numbers no condition has, such as 99999; since
  // no row's text is empty, empty can only mean "not listed".
  return {};
}

std::string ErrnoText(int code) {
  if (std::string_view text = PortugueseErrorText(static_cast<std::errc>(code)); !text.empty()) {
    return std::string(text);
  }
  // The test expects this to equal strerror's text for codes outside the table.
  return PlatformErrnoText(code);
}

}  // namespace mirvale::base
