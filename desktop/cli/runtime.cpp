// Runtime: output streams and the program started on demand.
#include <string>

#include "desktop/cli/command.h"
#include "internal/base/os_error_text.h"
#include "internal/base/quote.h"

namespace mirvale::cli {

Runtime::Runtime(std::string_view commandName, std::FILE* out, std::FILE* err)
    : command_(commandName), out_(out), err_(err) {}

Runtime::~Runtime() {
  std::fflush(out_);
  if (program_) desktop::StopProgram();
}

void Runtime::Result(std::string_view line) {
  if (outErrno_ != 0) return;
  std::string text(line);
  text += '\n';
  if (std::fwrite(text.data(), 1, text.size(), out_) != text.size() && outErrno_ == 0) {
    outErrno_ = errno != 0 ? errno : EIO;
  }
}

void Runtime::Error(std::string_view line) const {
  // An error may end in a server's or a file's text: it stays one line and drives no terminal.
  std::string text = base::OneLine(line);
  text += '\n';
  // One write, so that a line is never split by another writer.
  std::fwrite(text.data(), 1, text.size(), err_);
  std::fflush(err_);
}

int Runtime::Usage(std::string_view message) const {
  const std::string where = "mirvale " + command_;
  Error(where + ": " + std::string(message));
  Error("Veja: " + where + " --help");
  return kExitUsage;
}

int Runtime::Finish(int status) {
  errno = 0;
  if (std::fflush(out_) != 0 && outErrno_ == 0) outErrno_ = errno != 0 ? errno : EIO;
  if (outErrno_ == 0 && std::ferror(out_) != 0) outErrno_ = EIO;
  if (outErrno_ == 0) return status;
  if (outErrno_ == EPIPE) return kExitClosedPipe;
  Error("Erro ao escrever na saida padrao: " + base::ErrnoText(outErrno_));
  return status == kExitOk ? kExitFailed : status;
}

desktop::Program& Runtime::program(xmlrepo::FileRepoOptions repoOptions) {
  if (!program_) {
    // Rows a write leaves out are named on standard error too.
    if (!repoOptions.onDropped) {
      repoOptions.onDropped = [this](const xmlrepo::DroppedRow& row) {
        Error(desktop::DroppedRowLine(row));
      };
    }
    program_ = desktop::StartProgram("linha de comando: " + command_, std::move(repoOptions));
  }
  return *program_;
}

}  // namespace mirvale::cli
