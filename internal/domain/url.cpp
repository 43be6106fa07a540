// The service address of a row and its coordinates text.
#include "internal/domain/url.h"

#include <charconv>
#include <cmath>

#include "internal/domain/normalize.h"
#include "internal/domain/text.h"

namespace mirvale::domain {

const std::string_view kCloudBaseURL = "http://cloud.mirvale.example";
const std::string_view kOnPremiseBaseURL = "https://onpremise.mirvale.example";

namespace {

// Shortest round-trip decimal, positional notation, never an exponent. The digits come from
// the shortest scientific form, so a large value such as 1e23 is written as 1 and zeros rather
// than its exact binary value (to_chars' fixed form prefers the exact value on a length tie).
void appendCoordinate(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return;
  }
  if (std::isinf(value)) {
    out += value > 0 ? "+Inf" : "-Inf";
    return;
  }
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (ec != std::errc()) return;  // cannot happen with this buffer
  // buf holds [-]d[.ddd]e(+|-)xx
  const std::string_view sci(buf, static_cast<std::size_t>(end - buf));
  std::size_t pos = 0;
  if (sci[0] == '-') {
    out.push_back('-');
    pos = 1;
  }
  const std::size_t e = sci.find('e');
  std::string digits;
  for (std::size_t i = pos; i < e; ++i) {
    if (sci[i] != '.') digits.push_back(sci[i]);
  }
  int exponent = 0;
  std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
  // Number of digits before the decimal point.
  const long point = exponent + 1L;
  const auto count = static_cast<long>(digits.size());
  if (point <= 0) {
    out.append("0.").append(static_cast<std::size_t>(-point), '0').append(digits);
  } else if (point >= count) {
    out.append(digits).append(static_cast<std::size_t>(point - count), '0');
  } else {
    const auto split = static_cast<std::size_t>(point);
    out.append(digits, 0, split).append(".").append(digits, split);
  }
}

}  // namespace

bool isDefaultEnv(std::string_view envType) {
  return envType.empty() || NormalizeCity(envType) == "DEFAULT";
}

std::string BuildURL(std::string_view city, std::string_view uf, std::string_view deployType,
                     std::string_view envType) {
  const std::string_view base =
      equalFold(trimSpace(deployType), "CLOUD") ? kCloudBaseURL : kOnPremiseBaseURL;
  std::string url;
  url.reserve(base.size() + city.size() + uf.size() + envType.size() + 4);
  url.append(base)
      .append("/")
      .append(Slug(city))
      .append("-")
      .append(toLowerSimple(NormalizeCity(uf)));
  if (!isDefaultEnv(envType)) url.append("-").append(toLowerSimple(NormalizeCity(envType)));
  return url;
}

std::string BuildMap(double lat, double lon) {
  std::string text;
  appendCoordinate(text, lat);
  text.push_back(';');
  appendCoordinate(text, lon);
  return text;
}

}  // namespace mirvale::domain
