/*
 * Reports import progress on standard error. On a terminal, Begin redraws one bar line in place
 * and Note prints above it; elsewhere, End writes one line per finished city. done_ counts the
 * ended lines and start_ is set at the first Begin, so the time left follows the pace of the
 * finished lines. bar_ keeps the last drawn bar so that Note can redraw it and ClearBar can erase
 * it.
 */
#include "desktop/cli/progress.h"

#include "internal/base/quote.h"
#include "internal/base/utf8.h"

namespace mirvale::cli {
namespace {

constexpr std::size_t kBarCells = 20;
// Clears from the cursor to the end of the line (ECMA-48 EL).
constexpr std::string_view kClearLine = "\x1b[K";

// `text` cut to at most `n` code points.
std::string cutTo(std::string_view text, std::size_t n) {
  // i is a byte offset that advances by one decoded code point per step, so the cut never falls
  // inside a multibyte character.
  std::size_t i = 0;
  for (std::size_t count = 0; i < text.size() && count < n; ++count) {
    i += base::decodeRune(text, i).len;
  }
  return std::string(text.substr(0, i));
}

}  // namespace

std::optional<std::chrono::seconds> TimeLeft(std::size_t done, std::size_t total,
                                             Progress::Clock::duration elapsed) {
  // With no finished line there is no pace to extrapolate. A done count at or past total gives
  // zero.
  if (done == 0) return std::nullopt;
  if (done >= total) return std::chrono::seconds(0);
  // Example: 10 lines done in 2.5 s make 250 ms each; 90 lines left make 22.5 s, rounded up to 23.
  const auto each = elapsed / done;
  const auto left = each * (total - done);
  return std::chrono::ceil<std::chrono::seconds>(left);
}

std::string FormatDuration(std::chrono::seconds d) {
  const long long s = d.count() < 0 ? 0 : d.count();
  char buf[32];
  if (s >= 3600) {
    std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%lld:%02lld", s / 60, s % 60);
  }
  return buf;
}

std::string BarLine(std::size_t done, std::size_t total, std::string_view city,
                    std::optional<std::chrono::seconds> left, int columns) {
  // Integer division rounds down: 50 of 100 fills 10 cells, and 3 of 100 fills none. A total of
  // zero shows a full bar.
  const std::size_t filled = total == 0 ? kBarCells : done * kBarCells / total;
  std::string line = "[" + std::string(filled, '#') + std::string(kBarCells - filled, '.') + "]  " +
                     std::to_string(done) + "/" + std::to_string(total);
  if (!city.empty()) line += "  " + std::string(city);
  if (left) line += "  faltam ~" + FormatDuration(*left);
  return columns > 0 ? cutTo(line, static_cast<std::size_t>(columns)) : line;
}

Progress::Progress(std::FILE* err, bool terminal, int columns, std::size_t total)
    : err_(err), terminal_(terminal), columns_(columns), total_(total) {}

void Progress::write(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), err_);
  std::fflush(err_);
}

void Progress::Begin(std::size_t, std::string_view city) {
  if (!start_) start_ = Clock::now();
  if (!terminal_ || quiet_) return;
  // The last column stays free: writing into it makes some terminals wrap at once.
  bar_ =
      BarLine(done_, total_, city, TimeLeft(done_, total_, Clock::now() - *start_), columns_ - 1);
  write("\r" + bar_ + std::string(kClearLine));
}

void Progress::End(std::size_t index, std::string_view city, std::string_view outcome) {
  ++done_;
  // On a terminal the bar replaces the per-city lines, and quiet mode writes none.
  if (terminal_ || quiet_) return;
  write("[" + std::to_string(index + 1) + "/" + std::to_string(total_) + "] " + std::string(city) +
        ": " + std::string(outcome) + "\n");
}

void Progress::Note(std::string_view line) {
  // A note may end in a server's text: one line, nothing that drives the terminal.
  const std::string text = base::OneLine(line);
  if (!terminal_ || bar_.empty()) {
    write(text + "\n");
    return;
  }
  // Clears the bar's line, writes the note in its place, then redraws the last bar below it.
  write("\r" + std::string(kClearLine) + text + "\n" + bar_ + std::string(kClearLine));
}

void Progress::ClearBar() {
  if (terminal_ && !bar_.empty()) write("\r" + std::string(kClearLine));
  bar_.clear();
}

}  // namespace mirvale::cli
