// What the platform needs before the program's first output, one file per platform
// (process_setup_posix.cpp, process_setup_win32.cpp).
#pragma once

#include <string>
#include <vector>

namespace mirvale::desktop {

// Readies the standard streams and returns the program's arguments in UTF-8. On Windows the
// console shows UTF-8, the standard streams carry the program's bytes unchanged (no line-end
// translation: the output is the same bytes as on Linux) and the arguments come from the wide
// command line, whatever the code page; on POSIX the arguments are argv as it is.
std::vector<std::string> PrepareProcess(int argc, char** argv);

// A closed standard output (results, and the activity log) must not end the process: POSIX
// ignores SIGPIPE; Windows has no such signal (the write fails instead).
void KeepRunningOnClosedOutput();

// Ends the process as POSIX programs end when their reader goes: by SIGPIPE. Returns on Windows
// (and should the signal not end the process): the caller's exit status then says it.
void EndByClosedOutput();

}  // namespace mirvale::desktop
