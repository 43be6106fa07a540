// mirvale import ARQUIVO: many adds from a file (or standard input), checked first, written in
// batches, with progress on standard error and the added cities on standard output.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <expected>
#include <string>

#include "desktop/cli/command.h"
#include "desktop/cli/import_lines.h"
#include "desktop/cli/importer.h"
#include "desktop/cli/interrupt.h"
#include "desktop/cli/outcome_lines.h"
#include "internal/config/logger.h"

namespace mirvale::cli {
namespace {

std::expected<std::string, std::string> readAll(const std::string& source) {
  std::FILE* in = source == "-" ? stdin : std::fopen(source.c_str(), "rb");
  if (in == nullptr) return std::unexpected(std::string(std::strerror(errno)));
  std::string text;
  char buf[64 * 1024];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) text.append(buf, n);
  const bool failed = std::ferror(in) != 0;
  const int readErrno = errno;
  if (in != stdin) std::fclose(in);
  if (failed) return std::unexpected(std::string(std::strerror(readErrno)));
  return text;
}

// The terminal's width in columns, or 80 when it does not say.
int terminalColumns(int fd) {
  winsize ws{};
  if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

std::string summaryOf(const ImportCounts& c, std::size_t invalid) {
  return std::to_string(c.added) + " adicionada(s), " + std::to_string(c.alreadyPresent) +
         " ja presente(s), " + std::to_string(c.notInCatalogue) + " fora do catalogo, " +
         std::to_string(c.failed) + " com falha, " + std::to_string(invalid) +
         " linha(s) invalida(s)";
}

}  // namespace

int RunImport(const Args& args, Runtime& rt) {
  const std::string& source = args.value("ARQUIVO");
  const std::string sourceName = source == "-" ? "a entrada padrao" : source;
  auto text = readAll(source);
  if (!text) {
    rt.Error("Erro ao ler " + sourceName + ": " + text.error());
    return kExitFailed;
  }

  // Every line is checked before anything is geocoded.
  const ImportLines lines = ReadImportLines(*text);
  for (const BadLine& bad : lines.bad) {
    rt.Error("linha " + std::to_string(bad.number) + ": " + bad.reason);
  }
  ImportCounts counts;
  if (!lines.good.empty()) {
    desktop::Program& program = rt.program();
    config::LogEntry("Importando " + std::to_string(lines.good.size()) + " cidade(s) de " +
                     sourceName + "...");
    Importer importer(program.repo, program.geocoder, desktop::LogServiceLine);
    if (base::Error err = importer.Load()) {
      rt.Error(ListFailedLine(err));
      return kExitFailed;
    }
    const int errFd = fileno(rt.err());
    Progress progress(rt.err(), ::isatty(errFd) == 1, terminalColumns(errFd), lines.good.size());
    Importer::Callbacks callbacks;
    callbacks.added = [&rt, &progress](const ImportLine& line) {
      progress.ClearBar();
      rt.Result(AddedLine(line.uf, line.city));
    };
    // Flushed with each batch: what standard output shows is what the file holds, even after a
    // crash.
    callbacks.batchWritten = [&rt] { std::fflush(rt.out()); };
    callbacks.problem = [&progress](const ImportLine& line, std::string_view message) {
      progress.Note("linha " + std::to_string(line.number) + ": " + std::string(message));
    };
    InterruptScope interrupt;
    counts = importer.Run(lines.good, interrupt.context(), progress, callbacks);
    progress.Finish();
    if (counts.interrupted) {
      rt.Error("Importacao interrompida: " + std::to_string(counts.notProcessed) +
               " linha(s) nao processada(s).");
    } else if (counts.notProcessed > 0) {
      rt.Error("Importacao parada pela falha de gravacao: " + std::to_string(counts.notProcessed) +
               " linha(s) nao processada(s).");
    }
    config::LogEntry("Importacao de " + sourceName + ": " + summaryOf(counts, lines.bad.size()) +
                     (counts.notProcessed > 0
                          ? ", " + std::to_string(counts.notProcessed) + " nao processada(s)"
                          : std::string()));
  }
  // The import's batches all keep the backup its first one took (ImportRepo::Flush).
  rt.Error("Resumo: " + summaryOf(counts, lines.bad.size()) + "." +
           (counts.added > 0 ? " Para desfazer a importacao: mirvale restore." : ""));
  const bool allGood = lines.bad.empty() && counts.notInCatalogue == 0 && counts.failed == 0 &&
                       counts.notProcessed == 0;
  return allGood ? kExitOk : kExitFailed;
}

}  // namespace mirvale::cli
