// Wrapping help texts at the terminal's width.
#include "desktop/cli/help_text.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace mirvale::cli {
namespace {

// Each case runs WrapText on its text at its width. In the --env case the description column is 19
// ("  --env AMBIENTE   "), and "tipo de ambiente:" ends at 36. Adding " Default," would reach 45,
// past 41, so the rest goes on a new line under 19 spaces.
TEST(HelpTextTest, WrapsAtWordsUnderTheTextColumn) {
  static const struct {
    const char* name;
    const char* text;
    std::size_t width;
    const char* wrapped;
  } kCases[] = {
      {"short lines stay", "Uso: mirvale\n\n  add   Adiciona\n", 20,
       "Uso: mirvale\n\n  add   Adiciona\n"},
      {"a plain line wraps under its first word", "Sem comando, abre a janela do programa.", 16,
       "Sem comando,\nabre a janela do\nprograma."},
      {"an option's description wraps under the description",
       "  --env AMBIENTE   tipo de ambiente: Default, Demo ou Teste", 41,
       "  --env AMBIENTE   tipo de ambiente:\n                   Default, Demo ou Teste"},
      // Accented letters are one column each, though two bytes.
      {"columns are code points", "ação ação ação", 9, "ação ação\nação"},
      {"a word longer than the width stays whole", "a muitomuitolongo b", 6,
       "a\nmuitomuitolongo\nb"},
      {"a narrow width falls back to a small indent",
       "  --deploy TIPO            tipo de implantação: ONPREMISE ou CLOUD", 30,
       "  --deploy TIPO\n    tipo de implantação:\n    ONPREMISE ou CLOUD"},
  };
  // In the --deploy case the description starts at column 27, leaving 3 of 30 columns. The
  // expected output puts it on lines of its own under four spaces.
  for (const auto& c : kCases) {
    // A failure names the case it came from.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WrapText(c.text, c.width), c.wrapped);
  }
}

// A file from tmpfile is no terminal, so its width is the 80-column fallback.
TEST(HelpTextTest, EightyColumnsWhenNotATerminal) {
  std::FILE* f = std::tmpfile();
  EXPECT_EQ(TerminalColumns(f), 80u);
  // tmpfile's file is removed when closed.
  std::fclose(f);
}

}  // namespace
}  // namespace mirvale::cli
