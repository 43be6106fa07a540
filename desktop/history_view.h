// The history of versions as the operator reads it, shared by `mirvale history` and the page's
// history view: local times and one JSON object per version.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "internal/xmlrepo/history.h"

namespace mirvale::desktop {

// "AAAA-MM-DD HH:MM:SS" in local time.
std::string LocalTimeText(std::int64_t timeMs);
// The operation as the operator asked for it: the command's words ("remove-all", "check --fix").
std::string OperationText(std::string_view operation);
// The operation as the page names it: the control that made it ("Apagar tudo"), else a verb.
std::string OperationLabel(std::string_view operation);
// A count with the Portuguese thousands separator: "15.871"; "?" when unknown (negative).
std::string GroupedCount(std::int64_t n);
// {"version", "time" (local text), "timeMs", "operation" (as stored), "label" (OperationLabel),
// "rowsBefore", "rowsAfter",
// "added", "removed"}; a count the change could not know is null.
nlohmann::ordered_json VersionJson(const xmlrepo::HistoryVersion& version);

}  // namespace mirvale::desktop
