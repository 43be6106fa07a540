#include "desktop/cli/import_lines.h"

#include <optional>

#include "desktop/cli/choices.h"
#include "internal/domain/text.h"

namespace mirvale::cli {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view field(std::string_view raw) {
  std::string_view f = domain::trimSpace(raw);
  if (f.size() >= 2 && f.front() == '"' && f.back() == '"') {
    f = domain::trimSpace(f.substr(1, f.size() - 2));
  }
  return f;
}

std::vector<std::string_view> splitFields(std::string_view line) {
  const char sep = line.find(';') != std::string_view::npos ? ';' : ',';
  std::vector<std::string_view> fields;
  for (;;) {
    std::size_t at = line.find(sep);
    fields.push_back(field(line.substr(0, at)));
    if (at == std::string_view::npos) return fields;
    line.remove_prefix(at + 1);
  }
}

bool isHeader(std::string_view firstField) {
  return firstField.size() == 2 && (firstField[0] == 'U' || firstField[0] == 'u') &&
         (firstField[1] == 'F' || firstField[1] == 'f');
}

// The choice the field names (the default when empty); std::nullopt when it names none.
std::optional<std::string_view> choose(std::string_view value, std::string_view fallback,
                                       std::span<const std::string_view> choices) {
  if (value.empty()) return fallback;
  return CanonicalChoice(value, choices);
}

}  // namespace

ImportLines ReadImportLines(std::string_view text) {
  ImportLines out;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  bool seenContent = false;
  int number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++number;

    std::string_view content = domain::trimSpace(line);
    if (content.empty() || content.front() == '#') continue;
    std::vector<std::string_view> fields = splitFields(content);
    const bool first = !seenContent;
    seenContent = true;
    if (first && isHeader(fields[0])) continue;

    auto bad = [&](std::string reason) { out.bad.push_back({number, std::move(reason)}); };
    if (fields.size() < 2 || fields.size() > 4) {
      bad("esperado UF;CIDADE[;TIPO[;AMBIENTE]], de 2 a 4 campos, mas ha " +
          std::to_string(fields.size()));
      continue;
    }
    const std::string_view deployField = fields.size() > 2 ? fields[2] : std::string_view();
    const std::string_view envField = fields.size() > 3 ? fields[3] : std::string_view();
    auto deploy = choose(deployField, kDefaultDeployType, kDeployTypes);
    auto env = choose(envField, kDefaultEnvType, kEnvTypes);
    if (fields[0].empty()) {
      bad("UF vazia");
    } else if (fields[1].empty()) {
      bad("cidade vazia");
    } else if (!deploy) {
      bad("tipo de implantacao invalido '" + std::string(deployField) + "' (use " +
          ListChoices(kDeployTypes) + ")");
    } else if (!env) {
      bad("ambiente invalido '" + std::string(envField) + "' (use " + ListChoices(kEnvTypes) + ")");
    } else {
      out.good.push_back({number, std::string(fields[0]), std::string(fields[1]),
                          std::string(*deploy), std::string(*env)});
    }
  }
  return out;
}

}  // namespace mirvale::cli
