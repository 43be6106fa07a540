// The program's start-up, shared by the window, browser mode and the command line, so that all
// of them write the same log file, read the same configuration and build the same repository,
// geocoder and registry service.
//
// StartProgram and StopProgram run once each, on the main thread, before and after everything
// else; LogServiceLine may be called from any thread.
#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "internal/app/service.h"
#include "internal/config/config.h"
#include "internal/geocode/client.h"
#include "internal/xmlrepo/file_repo.h"

namespace mirvale::desktop {

struct Program {
  config::Config cfg;
  std::shared_ptr<xmlrepo::FileRepo> repo;
  std::shared_ptr<geocode::Client> geocoder;
  std::shared_ptr<app::Service> service;  // over repo and geocoder, logging to the log file
};

// Opens mirvale.log, writes "Iniciando Mirvale (<runner>)...", loads the configuration and
// judges the geocoder's name (on error the fatal entry ends the process with exit status 1),
// builds the repository, the geocoder and the service, and writes the repository and geocoder
// lines.
Program StartProgram(std::string_view runner);
// The closing step: closes the log file.
void StopProgram();

// The service's logger callback: each line becomes one entry of the log file.
void LogServiceLine(std::string_view line);

// The geocoder that MIRVALE_GEOCODER names, judged without opening the geocoder's module.
struct GeocoderPlan {
  std::string name;         // geocode::kGeocoderNominatim or geocode::kGeocoderBuiltin
  std::string description;  // as the start-up line gives it: "nominatim (<endpoint>)", ...
};
// Judges `name` as geocode::NewClientFromConfig does (the same names, description and error),
// so that a wrong name ends the start-up at once while the geocoder itself (and libcurl with it)
// is loaded only by the first geocoding.
std::expected<GeocoderPlan, base::Error> PlanGeocoder(std::string_view name);

// The environment variable that turns the geocoder's request spacing off, for measuring with a
// local stand-in of the geocoding service. It is honoured only when MIRVALE_NOMINATIM_URL points
// at this machine (127.0.0.0/8, localhost or [::1]), so the public service is always paced.
inline constexpr const char* kPacingVariable = "MIRVALE_GEOCODER_PACING";

// Whether `baseURL` is an http(s) address of this machine.
bool IsLoopbackURL(std::string_view baseURL);

}  // namespace mirvale::desktop
