// Seams of the process logger for its tests.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace mirvale::config {

// The log file is moved to <file>.1 once it is larger than this, at start-up or during a run.
inline constexpr std::uint64_t kLogRotationLimit = 10ull * 1024 * 1024;

// One entry for `message` made at local time `local`: "YYYY/MM/DD HH:MM:SS message", with a line
// feed added when the message does not already end with one, and every other control character
// of the message escaped (base::OneLine).
std::string formatLogEntry(const std::tm& local, std::string_view message);

// Points the logger at `fd` as if it were standard error and no log file had been opened (a log
// file the logger holds is closed first), with the rotation limit back at kLogRotationLimit. The
// logger never closes `fd`. Tests restore standard error with resetLogDestinationForTest(2).
void resetLogDestinationForTest(int fd);

// Rotates the log file past `bytes` instead of kLogRotationLimit (0: never), from the next
// OpenLogFile or entry on.
void setLogRotationLimitForTest(std::uint64_t bytes);

}  // namespace mirvale::config
