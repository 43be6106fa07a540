#include "desktop/shell/browser_rules.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "internal/base/ascii.h"
#include "internal/base/random.h"

namespace mirvale::shell {
namespace {

bool loopbackHost(std::string_view host) {
  return host == "127.0.0.1" || base::EqualsIgnoreCase(host, "localhost");
}

// "host:port" where host is one of the loopback names and port is exactly `port` in decimal;
// on port 80 also the bare host, since browsers leave the default port out.
bool loopbackAuthority(std::string_view authority, int port) {
  if (port == 80 && loopbackHost(authority)) return true;
  const std::string suffix = ":" + std::to_string(port);
  if (authority.size() <= suffix.size() ||
      authority.substr(authority.size() - suffix.size()) != suffix) {
    return false;
  }
  return loopbackHost(authority.substr(0, authority.size() - suffix.size()));
}

}  // namespace

std::expected<std::string, base::Error> NewToken() {
  std::array<std::byte, 32> bytes;
  if (base::Error err = base::FillRandom(bytes)) {
    return std::unexpected(base::Error::Wrap("shell: reading the random source", err));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  token.reserve(2 * sizeof bytes);
  for (std::byte b : bytes) {
    token.push_back(kHex[std::to_integer<unsigned>(b) >> 4]);
    token.push_back(kHex[std::to_integer<unsigned>(b) & 0xF]);
  }
  return token;
}

bool ConstantTimeEqual(std::string_view a, std::string_view b) {
  // The token's length is public; only its content must not leak through timing.
  if (a.size() != b.size()) return false;
  unsigned diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    diff |=
        static_cast<unsigned>(static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(b[i]));
  }
  return diff == 0;
}

std::vector<std::string_view> RawHeaderValues(std::string_view head, std::string_view name) {
  std::vector<std::string_view> values;
  // Every line the HTTP parser may take for a header: split at each line feed, so that a bare
  // line feed cannot hide a field from this reading.
  std::size_t next = head.find('\n');
  while (next != std::string_view::npos) {
    const std::size_t start = next + 1;
    next = head.find('\n', start);
    std::string_view line =
        head.substr(start, next == std::string_view::npos ? head.size() - start : next - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || !base::EqualsIgnoreCase(line.substr(0, colon), name))
      continue;
    values.push_back(base::StripAsciiBlanks(line.substr(colon + 1)));
  }
  return values;
}

bool HostAllowed(std::string_view host, int port) { return loopbackAuthority(host, port); }

bool OriginAllowed(std::string_view origin, int port) {
  constexpr std::string_view kScheme = "http://";
  if (origin.substr(0, kScheme.size()) != kScheme) return false;
  return loopbackAuthority(origin.substr(kScheme.size()), port);
}

std::optional<std::uint64_t> ParseContentLength(std::string_view value) {
  if (value.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  return n;
}

bool IsJsonContentType(std::string_view contentType) {
  const std::size_t semi = contentType.find(';');
  return base::EqualsIgnoreCase(base::StripAsciiBlanks(contentType.substr(0, semi)),
                                "application/json");
}

}  // namespace mirvale::shell
