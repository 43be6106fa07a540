// Versions of the history as the operator reads them.
#include "desktop/history_view.h"

#include <ctime>

#include "internal/base/system.h"

namespace mirvale::desktop {

// Integer division drops the milliseconds, so 1500 gives second 1. The 32-byte buffer holds the 19
// characters of the format plus its terminator.
std::string LocalTimeText(std::int64_t timeMs) {
  const std::time_t seconds = static_cast<std::time_t>(timeMs / 1000);
  const std::tm tm = base::LocalTime(seconds);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Only the check-fix operation is rewritten into the command's words. Every other stored operation
// is returned as it is.
std::string OperationText(std::string_view operation) {
  if (operation == xmlrepo::kOpCheckFix) return "check --fix";
  return std::string(operation);
}

std::string OperationLabel(std::string_view operation) {
  // The table is scanned in order. An operation it does not list, including one stored by another
  // program, comes back as its stored text.
  static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
      {xmlrepo::kOpAdd, "Adicionar"},
      {xmlrepo::kOpRemove, "Apagar contrato"},
      {xmlrepo::kOpRemoveAll, "Apagar tudo"},
      {xmlrepo::kOpImport, "Importar"},
      {xmlrepo::kOpCheckFix, "Corrigir coordenadas"},
      {xmlrepo::kOpRestore, "Restaurar"},
  };
  for (const auto& [op, label] : kLabels) {
    if (op == operation) return std::string(label);
  }
  return std::string(operation);
}

// A dot goes before each digit that leaves a multiple of three after it. For 15871 the digits
// number 5, and i=2 gives 5-2=3, so the result is "15.871". 999 gets no dot and 1000 gives
// "1.000".
std::string GroupedCount(std::int64_t n) {
  if (n < 0) return "?";
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += '.';
    out += digits[i];
  }
  return out;
}

nlohmann::ordered_json VersionJson(const xmlrepo::HistoryVersion& v) {
  // A negative count means the change could not know it. It becomes null so the page can tell
  // "unknown" from zero.
  const auto count = [](std::int64_t n) {
    return n < 0 ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(n);
  };
  // ordered_json keeps the keys in the order written here. "time" is the local text of the same
  // timeMs that follows it.
  return {{"version", v.id},
          {"time", LocalTimeText(v.timeMs)},
          {"timeMs", v.timeMs},
          {"operation", v.change.operation},
          {"label", OperationLabel(v.change.operation)},
          {"rowsBefore", count(v.change.rowsBefore)},
          {"rowsAfter", count(v.change.rowsAfter)},
          {"added", count(v.change.added)},
          {"removed", count(v.change.removed)}};
}

}  // namespace mirvale::desktop
