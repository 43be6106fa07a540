// The service address and the coordinates text of a row.
#pragma once

#include <string>
#include <string_view>

namespace mirvale::domain {

// Base addresses, fixed at build time: CLOUD is http, on-premise is https.
extern const std::string_view kCloudBaseURL;
extern const std::string_view kOnPremiseBaseURL;

// "<base>/<slug>-<uf>[-<env>]".
std::string BuildURL(std::string_view city, std::string_view uf, std::string_view deployType,
                     std::string_view envType);
// True for an empty environment type or one that normalises to "DEFAULT" (no trimming).
bool isDefaultEnv(std::string_view envType);
// "lat;lon", each the shortest round-trip decimal in positional notation.
std::string BuildMap(double lat, double lon);

}  // namespace mirvale::domain
