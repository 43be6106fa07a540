// Test support: a browser-mode shell running on a thread of its own, with its address line read
// back through a pipe exactly as a user would read it on standard output.
#pragma once

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "desktop/shell/browser_shell.h"

namespace mirvale::shell::test {

class RunningBrowser {
 public:
  // Starts Run(settings) and waits for the first output line, or for Run to end. `settings` must
  // outlive the shell. ok() is false when no address line came.
  RunningBrowser(const WindowSettings& settings, BrowserOptions options = {}) {
    int fds[2];
#ifdef _WIN32
    if (_pipe(fds, 4096, _O_BINARY) != 0) return;
#else
    if (pipe(fds) != 0) return;
#endif
    readFd_ = fds[0];
    std::FILE* out = fdopen(fds[1], "w");
    options.out = out;
    options.handleSignals = false;
    shell_ = NewBrowserShell(options);
    // The pipe's end is the end of Run: a shell that never prints its address does not leave
    // the reader waiting.
    thread_ = std::thread([this, &settings, out] {
      result_ = shell_->Run(settings);
      std::fclose(out);
    });
    firstLine_ = readLine();
    static const std::regex kLine(R"(Mirvale: http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64})\n)");
    std::smatch m;
    if (std::regex_match(firstLine_, m, kLine)) {
      port_ = std::stoi(m[1]);
      token_ = m[2];
    }
  }

  // A test that cares how the run ended calls Stop() itself and checks its result.
  ~RunningBrowser() { (void)Stop(); }

  // Stops the shell and returns Run's result.
  base::Error Stop() {
    if (thread_.joinable()) {
      shell_->Stop();
      thread_.join();
    }
    if (readFd_ >= 0) {
      close(readFd_);
      readFd_ = -1;
    }
    return result_;
  }

  bool ok() const { return port_ > 0; }
  int port() const { return port_; }
  const std::string& token() const { return token_; }
  const std::string& firstLine() const { return firstLine_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  std::string readLine() {
    std::string line;
    char c = 0;
    while (line.empty() || line.back() != '\n') {
      if (read(readFd_, &c, 1) != 1) break;
      line.push_back(c);
    }
    return line;
  }

  std::unique_ptr<Shell> shell_;
  std::thread thread_;
  base::Error result_;
  int readFd_ = -1;
  int port_ = 0;
  std::string token_;
  std::string firstLine_;
};

}  // namespace mirvale::shell::test
