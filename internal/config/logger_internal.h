// Seams of the process logger for its tests.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace mirvale::config {

// One entry for `message` made at local time `local`: "YYYY/MM/DD HH:MM:SS message", with a line
// feed added when the message does not already end with one.
std::string formatLogEntry(const std::tm& local, std::string_view message);

// Points the logger at `fd` as if it were standard error and no log file had been opened (a log
// file the logger holds is closed first). The logger never closes `fd`. Tests restore standard
// error with resetLogDestinationForTest(2).
void resetLogDestinationForTest(int fd);

}  // namespace mirvale::config
