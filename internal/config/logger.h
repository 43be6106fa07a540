// The process logger: "YYYY/MM/DD HH:MM:SS msg" lines, one unbuffered write each, serialised by
// a lock. Its destination is standard error until OpenLogFile() succeeds.
//
// LogEntry and LogFatal may be called from any thread. OpenLogFile and CloseLogFile belong to
// the start-up and the closing step, on the main thread.
#pragma once

#include <string_view>

namespace mirvale::config {

// Writes one entry (a line feed is added when the message lacks one). The entry is one line
// whatever the message holds: every other control or format character in it is escaped as
// base::OneLine does, so that an outside text a caller forgot to quote cannot forge an entry.
void LogEntry(std::string_view message);
// Writes one entry, then ends the process with exit status 1. The message also goes to standard
// error (as "mirvale: <message>") when entries go to the log file: the operator at a terminal
// must see why the program stopped.
[[noreturn]] void LogFatal(std::string_view message);
// Writes one entry and, when entries go to the log file, "mirvale: <message>" to standard error
// as well.
void LogAndTell(std::string_view message);

// Opens `path` (append-only, created 0666 & umask) as base::OpenForWriting opens every file the
// program writes (never through a symbolic link, never a FIFO or a device) and makes it the only
// destination. On failure logs "nao foi possivel abrir arquivo de log: <error>" to standard error
// and goes on. A rotation that cannot happen is said once on standard error.
void OpenLogFile(const char* path = "mirvale.log");
// Closes the log file opened by OpenLogFile (no-op when it failed or never ran).
void CloseLogFile();
// "Iniciando Mirvale (<shellName>)...".
void LogStartupLine(std::string_view shellName);

}  // namespace mirvale::config
