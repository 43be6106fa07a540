// The progress of an import on standard error.
//
// On a terminal one line is redrawn in place: a bar, the count, the city being added and the
// time left (the geocoding service allows one request a second, so 100 cities take about 100 s).
// Notes (a failed line, a saved batch) are printed above it. Elsewhere (a pipe, a file) each city
// gets one line when it is done, and notes are plain lines.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace mirvale::cli {

class Progress {
 public:
  using Clock = std::chrono::steady_clock;

  // `columns` is the terminal's width (unused elsewhere).
  Progress(std::FILE* err, bool terminal, int columns, std::size_t total);

  // From now on only notes are written: no bar and no line per city.
  void NotesOnly() { quiet_ = true; }

  // Line `index` (from 0) begins.
  void Begin(std::size_t index, std::string_view city);
  // Line `index` ended with `outcome`, a short text ("adicionada", "ja presente", ...).
  void End(std::size_t index, std::string_view city, std::string_view outcome);
  // A line of its own, kept above the bar on a terminal.
  void Note(std::string_view line);
  // Takes the bar off the terminal until the next Begin, so that other output (the results on
  // standard output, which may be the same terminal) starts on a clean line.
  void ClearBar();
  // Clears the bar; call once at the end.
  void Finish() { ClearBar(); }

 private:
  void write(const std::string& text);

  std::FILE* err_;
  bool terminal_;
  bool quiet_ = false;
  int columns_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::optional<Clock::time_point> start_;
  std::string bar_;  // the bar as last drawn; empty when none is shown
};

// The time the remaining lines should take at the pace of the finished ones; std::nullopt
// before any has finished.
std::optional<std::chrono::seconds> TimeLeft(std::size_t done, std::size_t total,
                                             Progress::Clock::duration elapsed);
// "m:ss", or "h:mm:ss" from one hour on.
std::string FormatDuration(std::chrono::seconds d);
// The bar line: "[#####...............]  12/100  SAO PAULO/SP  faltam ~1:28", cut to `columns`
// characters (code points) when longer.
std::string BarLine(std::size_t done, std::size_t total, std::string_view city,
                    std::optional<std::chrono::seconds> left, int columns);

}  // namespace mirvale::cli
