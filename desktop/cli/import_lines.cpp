#include "desktop/cli/import_lines.h"

#include <optional>
#include <unordered_set>

#include "desktop/cli/choices.h"
#include "internal/base/quote.h"
#include "internal/domain/normalize.h"
#include "internal/domain/text.h"

namespace mirvale::cli {
namespace {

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

bool allEmpty(const std::vector<std::string_view>& fields) {
  for (std::string_view f : fields) {
    if (!f.empty()) return false;
  }
  return true;
}

// The longest heading word, in bytes: a longer field is no heading and is never normalised for
// the comparison (a 16 MiB field would cost gigabytes to decompose).
constexpr std::size_t kMaxHeadingBytes = 32;

bool isHeader(const std::vector<std::string_view>& fields) {
  if (fields[0].size() > kMaxHeadingBytes) return false;
  const std::string first = domain::NormalizeCity(fields[0]);
  if (first == "UF" || first == "ESTADO") return true;
  if (fields.size() < 2 || fields[1].size() > kMaxHeadingBytes) return false;
  const std::string second = domain::NormalizeCity(fields[1]);
  return second == "CIDADE" || second == "MUNICIPIO";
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
  std::unordered_set<std::string_view> seen;
  bool seenContent = false;
  int number = 0;
  while (!text.empty()) {
    // A line ends at LF, CR LF or a lone CR (old Mac files, and Excel's "CSV (Macintosh)").
    const std::size_t end = text.find_first_of("\r\n");
    std::string_view line = text.substr(0, end);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end != std::string_view::npos && text[end] == '\r' && next < text.size() &&
        text[next] == '\n') {
      ++next;
    }
    text.remove_prefix(next);
    ++number;

    std::string_view content = domain::trimSpace(line);
    if (content.empty() || content.front() == '#') continue;
    std::vector<std::string_view> fields = splitFields(content);
    if (allEmpty(fields)) continue;
    const bool first = !seenContent;
    seenContent = true;
    if (first && isHeader(fields)) continue;
    if (!seen.insert(content).second) {
      ++out.repeated;
      continue;
    }

    // Past kMaxBadLines only counted: the reason is not even built.
    bool isBad = true;
    auto bad = [&](auto reason) {
      if (out.bad.size() < kMaxBadLines) out.bad.push_back({number, reason()});
    };
    const std::string_view* odd = nullptr;
    const std::string_view* longest = nullptr;
    for (const std::string_view& f : fields) {
      if (odd == nullptr && base::NeedsQuoting(f)) odd = &f;
      if (longest == nullptr && f.size() > kMaxFieldBytes) longest = &f;
    }
    if (fields.size() < 2 || fields.size() > 4) {
      bad([&] {
        return "esperado UF;CIDADE[;TIPO[;AMBIENTE]], de 2 a 4 campos, mas ha " +
               std::to_string(fields.size());
      });
    } else if (odd != nullptr) {
      bad([&] { return "caractere nao permitido em " + base::QuoteCut(*odd, kMaxQuotedChars); });
    } else if (longest != nullptr) {
      bad([&] {
        return "campo com " + std::to_string(longest->size()) + " bytes (o maximo e " +
               std::to_string(kMaxFieldBytes) + "): " + base::QuoteCut(*longest, kMaxQuotedChars);
      });
    } else {
      isBad = false;
    }
    if (isBad) {
      ++out.invalid;
      continue;
    }
    const std::string_view deployField = fields.size() > 2 ? fields[2] : std::string_view();
    const std::string_view envField = fields.size() > 3 ? fields[3] : std::string_view();
    auto deploy = choose(deployField, kDefaultDeployType, kDeployTypes);
    auto env = choose(envField, kDefaultEnvType, kEnvTypes);
    if (fields[0].empty()) {
      bad([] { return std::string("UF vazia"); });
    } else if (fields[1].empty()) {
      bad([] { return std::string("cidade vazia"); });
    } else if (!deploy) {
      bad([&] {
        return "tipo de implantacao invalido " + base::Quote(deployField) + " (use " +
               ListChoices(kDeployTypes) + ")";
      });
    } else if (!env) {
      bad([&] {
        return "ambiente invalido " + base::Quote(envField) + " (use " + ListChoices(kEnvTypes) +
               ")";
      });
    } else {
      out.good.push_back({number, std::string(fields[0]), std::string(fields[1]),
                          std::string(*deploy), std::string(*env)});
      continue;
    }
    ++out.invalid;
  }
  return out;
}

}  // namespace mirvale::cli
