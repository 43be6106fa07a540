// Runtime: output streams and the program started on demand.
#include <string>

#include "desktop/cli/command.h"

namespace mirvale::cli {

const std::string& Args::value(std::string_view name) const {
  static const std::string kEmpty;
  auto it = values.find(name);
  return it == values.end() ? kEmpty : it->second;
}

Runtime::Runtime(std::string_view commandName, std::FILE* out, std::FILE* err)
    : runner_("linha de comando: " + std::string(commandName)), out_(out), err_(err) {}

Runtime::~Runtime() {
  std::fflush(out_);
  if (program_) desktop::StopProgram();
}

void Runtime::Result(std::string_view line) const {
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
}

void Runtime::Error(std::string_view line) const {
  std::string text(line);
  text += '\n';
  // One write, so that a line is never split by another writer.
  std::fwrite(text.data(), 1, text.size(), err_);
  std::fflush(err_);
}

desktop::Program& Runtime::program() {
  if (!program_) program_ = desktop::StartProgram(runner_);
  return *program_;
}

}  // namespace mirvale::cli
