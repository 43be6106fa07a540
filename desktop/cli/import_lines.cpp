#include "desktop/cli/import_lines.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "internal/base/quote.h"
#include "internal/domain/normalize.h"
#include "internal/domain/record_types.h"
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
  return domain::MatchType(value, choices);
}

// The lines met so far, to skip exact repeats. A file of millions of short distinct lines must
// cost a small multiple of its size: each line is kept as its place in the text (8 bytes) and a
// slot of an open-addressing table (4 bytes, at most half full), not as a node of a hash set.
class SeenLines {
 public:
  explicit SeenLines(std::string_view text) : text_(text), slots_(1024, 0) {}

  // True when `line` (a view into the text) was not met before; it is met from now on.
  bool Insert(std::string_view line) {
    if (2 * (lines_.size() + 1) > slots_.size()) grow();
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(line) & mask;; i = (i + 1) & mask) {
      if (slots_[i] == 0) {
        lines_.push_back({static_cast<std::uint32_t>(line.data() - text_.data()),
                          static_cast<std::uint32_t>(line.size())});
        slots_[i] = static_cast<std::uint32_t>(lines_.size());
        return true;
      }
      if (view(slots_[i] - 1) == line) return false;
    }
  }

 private:
  struct Place {
    std::uint32_t offset, size;
  };

  static std::size_t hash(std::string_view s) { return std::hash<std::string_view>{}(s); }
  std::string_view view(std::size_t i) const {
    return text_.substr(lines_[i].offset, lines_[i].size);
  }

  void grow() {
    std::vector<std::uint32_t> slots(slots_.size() * 2, 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t n = 0; n < lines_.size(); ++n) {
      std::size_t i = hash(view(n)) & mask;
      while (slots[i] != 0) i = (i + 1) & mask;
      slots[i] = static_cast<std::uint32_t>(n + 1);
    }
    slots_ = std::move(slots);
  }

  std::string_view text_;
  std::vector<Place> lines_;
  std::vector<std::uint32_t> slots_;  // 1 + the line's index in lines_; 0 for an empty slot
};

}  // namespace

ImportLines ReadImportLines(std::string_view text) {
  ImportLines out;
  SeenLines seen(text);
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
    if (!seen.Insert(content)) {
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
    auto deploy = choose(deployField, domain::kDefaultDeployType, domain::kDeployTypes);
    auto env = choose(envField, domain::kDefaultEnvType, domain::kEnvTypes);
    if (fields[0].empty()) {
      bad([] { return std::string("UF vazia"); });
    } else if (fields[1].empty()) {
      bad([] { return std::string("cidade vazia"); });
    } else if (!deploy) {
      bad([&] {
        return "tipo de implantacao invalido " + base::Quote(deployField) + " (use " +
               domain::ListChoices(domain::kDeployTypes) + ")";
      });
    } else if (!env) {
      bad([&] {
        return "ambiente invalido " + base::Quote(envField) + " (use " +
               domain::ListChoices(domain::kEnvTypes) + ")";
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
