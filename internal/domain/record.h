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
  // The row's other columns as another program wrote them: its further child elements, as the
  // parameter file's writer puts them back after the five fields. Empty for a row made here.
  std::string Extra{};

  bool operator==(const CentralRecord&) const = default;
};

}  // namespace mirvale::domain
