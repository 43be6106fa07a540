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
// chooses the geocoder (on error the fatal entry, also on standard error, ends the process with
// exit status 1), names each key of .env that was ignored, builds the repository, the geocoder
// (its module is opened by the first geocoding) and the service, and writes the repository and
// geocoder lines.
// `repoOptions` are the repository's.
Program StartProgram(std::string_view runner, xmlrepo::FileRepoOptions repoOptions = {});
// The closing step: closes the log file.
void StopProgram();

// The service's logger callback: each line becomes one entry of the log file.
void LogServiceLine(std::string_view line);

// Why a write leaves a row of the file out: "mesma cidade e ambiente que \"LABEL\", que fica"
// (a later row of its record key stays) or "sem cidade (Url \"URL\")", texts quoted.
std::string DroppedRowReason(const xmlrepo::DroppedRow& row);
// The line said when a write leaves the row out: "Linha descartada ao gravar: \"LABEL\" (REASON)".
// The program's repository writes it to the log file before such a write and hands the row on
// to the runner's own onDropped (the activity log, standard error).
std::string DroppedRowLine(const xmlrepo::DroppedRow& row);

// The value of MIRVALE_GEOCODER_PACING that turns the geocoder's request spacing off, for
// measuring with a local stand-in of the geocoding service. It is honoured only when the
// Nominatim endpoint is this machine (127.0.0.0/8, localhost or [::1]), so the public service is
// always paced.
inline constexpr std::string_view kPacingOff = "off";

// Whether `baseURL` is an http(s) address of this machine.
bool IsLoopbackURL(std::string_view baseURL);

}  // namespace mirvale::desktop
