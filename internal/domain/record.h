// One row of the parameter file.
#pragma once

#include <string>

namespace mirvale::domain {

struct CentralRecord {
  std::string City;        // display label: "CITY - UF - DEPLOY[ - ENV]"
  std::string URL;         // service address
  std::string Map;         // "lat;lon"
  std::string EnvType;     // environment type as chosen
  std::string DeployType;  // deploy type as chosen

  bool operator==(const CentralRecord&) const = default;
};

}  // namespace mirvale::domain
