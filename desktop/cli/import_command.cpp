// mirvale import ARQUIVO [--dry-run] [--quiet]: many adds from a file (or standard input),
// checked first, written in batches, with progress on standard error and the added cities on
// standard output.

#include <memory>
#include <string>
#include <utility>

#include "desktop/cli/command.h"
#include "desktop/cli/command_setup.h"
#include "desktop/cli/help_text.h"
#include "desktop/cli/import_lines.h"
#include "desktop/cli/import_source.h"
#include "desktop/cli/importer.h"
#include "desktop/cli/interrupt.h"
#include "desktop/cli/outcome_lines.h"
#include "desktop/cli/text_encoding.h"
#include "internal/base/quote.h"
#include "internal/config/logger.h"

namespace mirvale::cli {
namespace {

struct ImportOptionsGiven {
  std::string source;
  bool dryRun = false;
  bool quiet = false;
};

// A dry run's geocoder: the coordinates are never written, so nobody is asked.
class NoGeocoder final : public geocode::Client {
 public:
  std::expected<geocode::Coordinates, base::Error> Geocode(const base::Context&, std::string_view,
                                                           std::string_view) override {
    return geocode::Coordinates{};
  }
};

// "N adicionada(s)", or for a dry run "1 seria adicionada" / "N seriam adicionadas".
std::string addedCount(std::size_t n, bool dryRun) {
  if (!dryRun) return std::to_string(n) + " adicionada(s)";
  return std::to_string(n) + (n == 1 ? " seria adicionada" : " seriam adicionadas");
}

std::string summaryOf(const ImportCounts& c, std::size_t invalid, std::size_t repeated,
                      bool dryRun) {
  std::string s =
      addedCount(c.added, dryRun) + ", " + std::to_string(c.alreadyPresent) + " ja presente(s), ";
  if (c.keyHeld > 0) {
    s += std::to_string(c.keyHeld) + " recusada(s) por homonimo de outra UF no mesmo ambiente, ";
  }
  s += std::to_string(c.notInCatalogue) + " fora do catalogo, " + std::to_string(c.failed) +
       " com falha, " + std::to_string(invalid) + " linha(s) invalida(s)";
  // A dry run geocodes nothing, so it has no coordinates to warn about.
  if (!dryRun) s += ", " + std::to_string(c.coordinateWarnings) + " aviso(s) de coordenadas";
  if (repeated > 0) s += ", " + std::to_string(repeated) + " linha(s) repetida(s)";
  return s;
}

int runImport(const ImportOptionsGiven& opt, Runtime& rt) {
  const std::string& source = opt.source;
  // Errors name their place as compilers do: "cidades.csv:12: ...", "-:12: ..." for stdin.
  const std::string sourceName = source == "-" ? "a entrada padrao" : base::Shown(source);
  if (source == "-" && ::isatty(STDIN_FILENO) == 1) {
    // Otherwise the import would seem to hang, waiting for what the operator types.
    rt.Error(
        "Lendo cidades da entrada padrao, uma por linha (UF;CIDADE[;TIPO[;AMBIENTE]]); "
        "termine com Ctrl-D.");
  }
  auto bytes = ReadImportSource(source);
  if (!bytes) {
    rt.Error("Erro ao ler " + sourceName + ": " + bytes.error());
    return kExitFailed;
  }
  const DecodedText decoded = DecodeText(std::move(*bytes));
  if (decoded.encoding != TextEncoding::kUtf8) {
    rt.Error("Aviso: " + sourceName + " nao esta em UTF-8; lido como " +
             std::string(EncodingName(decoded.encoding)) + ".");
  }

  // Every line is checked before anything is geocoded.
  const ImportLines lines = ReadImportLines(decoded.text);
  auto at = [place = base::Shown(source)](int number) {
    return place + ":" + std::to_string(number) + ": ";
  };
  for (const BadLine& bad : lines.bad) rt.Error(at(bad.number) + bad.reason);
  if (lines.invalid > lines.bad.size()) {
    rt.Error(base::Shown(source) + ": mais " + std::to_string(lines.invalid - lines.bad.size()) +
             " linha(s) invalida(s), nao mostrada(s).");
  }
  ImportCounts counts;
  if (!lines.good.empty()) {
    desktop::Program& program = rt.program();
    config::LogEntry(std::string(opt.dryRun ? "Simulando a importacao de " : "Importando ") +
                     std::to_string(lines.good.size()) + " cidade(s) de " + sourceName + "...");
    ImportOptions options;
    options.dryRun = opt.dryRun;
    // A dry run leaves the log as it was: no lines of adds that did not happen.
    Importer importer(program.repo, opt.dryRun ? std::make_shared<NoGeocoder>() : program.geocoder,
                      opt.dryRun ? app::Logger{} : app::Logger{desktop::LogServiceLine}, options);
    if (base::Error err = importer.Load()) {
      rt.Error(ListFailedLine(err));
      return kExitFailed;
    }
    Progress progress(rt.err(), IsTerminal(rt.err()), static_cast<int>(TerminalColumns(rt.err())),
                      lines.good.size());
    if (opt.quiet) progress.NotesOnly();
    Importer::Callbacks callbacks;
    callbacks.added = [&rt, &progress, &opt, &at](const ImportLine& line,
                                                  std::string_view warning) {
      if (!opt.quiet) {
        progress.ClearBar();
        rt.Result(opt.dryRun ? WouldAddLine(line.uf, line.city) : AddedLine(line.uf, line.city));
      }
      // As `add` gives it: beside the result, for the operator's eyes (also when quiet: the row
      // was written with these coordinates).
      if (!warning.empty()) progress.Note(at(line.number) + std::string(warning));
    };
    // Flushed with each batch: what standard output shows is what the file holds, even after a
    // crash.
    callbacks.batchWritten = [&rt] { std::fflush(rt.out()); };
    callbacks.problem = [&progress, &at](const ImportLine& line, std::string_view message) {
      progress.Note(at(line.number) + std::string(message));
    };
    callbacks.hint = callbacks.problem;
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
    if (!counts.geocoderStopped.empty()) {
      rt.Error("Consultas de coordenadas suspensas (" + counts.geocoderStopped +
               "): " + std::to_string(counts.unasked) +
               " linha(s) falharam sem consulta. Para trabalhar sem rede: "
               "MIRVALE_GEOCODER=builtin.");
    }
    config::LogEntry((opt.dryRun ? "Simulacao da importacao de " : "Importacao de ") + sourceName +
                     ": " + summaryOf(counts, lines.invalid, lines.repeated, opt.dryRun) +
                     (counts.notProcessed > 0
                          ? ", " + std::to_string(counts.notProcessed) + " nao processada(s)"
                          : std::string()));
  }
  rt.Error(std::string(opt.dryRun ? "Resumo da simulacao (nada foi gravado): " : "Resumo: ") +
           summaryOf(counts, lines.invalid, lines.repeated, opt.dryRun) + ".");
  // The import's batches all keep the backup its first one took (ImportRepo::Flush), so one
  // restore undoes it all.
  if (!opt.dryRun && counts.added > 0) rt.Error("mirvale restore desfaz esta importacao.");
  if (counts.interrupted) return kExitInterrupted;
  // A namesake's line was not added: the operator asked for a row the file does not hold.
  const bool allGood = lines.invalid == 0 && counts.keyHeld == 0 && counts.notInCatalogue == 0 &&
                       counts.failed == 0 && counts.notProcessed == 0;
  return allGood ? kExitOk : kExitFailed;
}

}  // namespace

Command SetupImport(CLI::App& parent) {
  auto opt = std::make_shared<ImportOptionsGiven>();
  CLI::App* cmd = NewCommand(
      parent, "import",
      "Adiciona muitas cidades de um arquivo, uma por linha: UF;CIDADE[;TIPO[;AMBIENTE]]",
      "mirvale import cidades.csv");
  cmd->add_option("ARQUIVO", opt->source,
                  "arquivo com uma cidade por linha (- para a entrada padrão), em UTF-8, UTF-16 "
                  "ou Windows-1252; separador ; ou ,; linhas em branco, comentários (#), um "
                  "cabeçalho (UF;Cidade...) e linhas repetidas são ignorados; até 16\u00a0MiB")
      ->type_name("")
      ->required();
  AddFlag(cmd, "--dry-run", opt->dryRun,
          "confere cada linha no catálogo e no arquivo e mostra o que seria adicionado, sem "
          "consultar coordenadas nem gravar nada");
  AddFlag(cmd, "--quiet", opt->quiet, "mostra apenas os erros e o resumo");
  return {cmd, [opt](Runtime& rt) { return runImport(*opt, rt); }};
}

}  // namespace mirvale::cli
