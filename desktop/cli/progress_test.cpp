// Import progress: the time left, the bar, and what reaches a terminal and a plain stream.
#include "desktop/cli/progress.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

namespace mirvale::cli {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

TEST(ProgressTest, TimeLeftFollowsThePaceOfTheFinishedLines) {
  EXPECT_EQ(TimeLeft(0, 100, seconds(5)), std::nullopt);
  // One line in one second leaves 99 lines at one second each.
  EXPECT_EQ(TimeLeft(1, 100, seconds(1)), seconds(99));           // one request a second
  // 2.5 s over 10 lines is 250 ms each, and the 90 lines left take 22.5 s, rounded up to 23.
  EXPECT_EQ(TimeLeft(10, 100, milliseconds(2500)), seconds(23));  // 22.5 s, rounded up
  EXPECT_EQ(TimeLeft(100, 100, seconds(100)), seconds(0));
}

TEST(ProgressTest, DurationsReadAsClockTimes) {
  EXPECT_EQ(FormatDuration(seconds(0)), "0:00");
  EXPECT_EQ(FormatDuration(seconds(99)), "1:39");
  EXPECT_EQ(FormatDuration(seconds(3600 + 62)), "1:01:02");
  EXPECT_EQ(FormatDuration(seconds(-3)), "0:00");
}

TEST(ProgressTest, BarShowsCountCityAndTimeLeftWithinTheWidth) {
  EXPECT_EQ(BarLine(0, 100, "SAO PAULO/SP", std::nullopt, 200),
            "[....................]  0/100  SAO PAULO/SP");
  EXPECT_EQ(BarLine(50, 100, "X/SP", seconds(50), 200),
            "[##########..........]  50/100  X/SP  faltam ~0:50");
  EXPECT_EQ(BarLine(3, 3, "", seconds(0), 200), "[####################]  3/3  faltam ~0:00");
  // Cut by characters, never inside one.
  EXPECT_EQ(BarLine(0, 10, "SÃO/SP", std::nullopt, 32), "[....................]  0/10  SÃ");
}

// Reads everything written to the temporary file back from its start, then closes it, so the
// stream must not be used afterwards.
std::string drain(std::FILE* f) {
  std::string text;
  std::rewind(f);
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

TEST(ProgressTest, ElsewhereEachCityGetsOneLineAndNotesArePlainLines) {
  std::FILE* f = std::tmpfile();
  // Not a terminal, so Begin draws nothing. Each End adds a "[i/total] city: outcome" line, with
  // the note between them in call order.
  Progress p(f, false, 80, 2);
  p.Begin(0, "A/SP");
  p.End(0, "A/SP", "ok");
  p.Note("linha 2: Erro ao adicionar B/SP: x");
  p.Begin(1, "B/SP");
  p.End(1, "B/SP", "falhou");
  p.Finish();
  EXPECT_EQ(drain(f), "[1/2] A/SP: ok\nlinha 2: Erro ao adicionar B/SP: x\n[2/2] B/SP: falhou\n");
}

TEST(ProgressTest, OnATerminalTheBarIsRedrawnAndNotesGoAboveIt) {
  std::FILE* f = std::tmpfile();
  // 61 columns leave 60 for the bar. Begin draws with done at 0 and no time left; End writes
  // nothing here; Note redraws that same bar under itself; Finish erases it.
  Progress p(f, true, 61, 2);
  p.Begin(0, "A/SP");
  p.End(0, "A/SP", "ok");
  p.Note("nota");
  p.Finish();
  EXPECT_EQ(drain(f),
            "\r[....................]  0/2  A/SP\x1b[K"
            "\r\x1b[Knota\n[....................]  0/2  A/SP\x1b[K"
            "\r\x1b[K");
}

}  // namespace
}  // namespace mirvale::cli
