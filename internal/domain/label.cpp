// The display label of a row and the two parsers that take it apart.
#include "internal/domain/label.h"

#include "internal/domain/text.h"

namespace mirvale::domain {
namespace {
constexpr std::string_view kSeparator = " - ";
}  // namespace

std::string formatDisplayCity(std::string_view city, std::string_view uf,
                              std::string_view deployType, std::string_view envType) {
  std::string label;
  label.append(city)
      .append(kSeparator)
      .append(toUpperSimple(uf))
      .append(kSeparator)
      .append(deployType);
  // The label's default test trims and ignores case, but keeps accents (unlike the URL's).
  if (!envType.empty() && !equalFold(trimSpace(envType), "Default")) {
    label.append(kSeparator).append(toUpperSimple(envType));
  }
  return label;
}

std::string parseCanonicalCity(std::string_view label) {
  return std::string(trimSpace(label.substr(0, label.find(kSeparator))));
}

std::string parseUFFromDisplay(std::string_view label) {
  const std::size_t sep = label.find(kSeparator);
  if (sep == std::string_view::npos) return {};
  const std::size_t start = sep + kSeparator.size();
  const std::size_t end = label.find(kSeparator, start);
  return std::string(
      trimSpace(label.substr(start, end == std::string_view::npos ? end : end - start)));
}

std::string parseEnvFromDisplay(std::string_view label) {
  // Skip the first three parts; the fourth runs to the next separator or the end.
  std::size_t start = 0;
  for (int part = 0; part < 3; ++part) {
    const std::size_t sep = label.find(kSeparator, start);
    if (sep == std::string_view::npos) return "Default";
    start = sep + kSeparator.size();
  }
  const std::size_t end = label.find(kSeparator, start);
  return toUpperSimple(
      trimSpace(label.substr(start, end == std::string_view::npos ? end : end - start)));
}

}  // namespace mirvale::domain
