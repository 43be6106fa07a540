// Test support: runs a program as a child process in a chosen working directory and
// environment, reads its standard output line by line, signals it and waits for its exit.
// Also a temporary directory removed with everything in it.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace mirvale::desktop::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path()/name
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The whole content of a file; std::nullopt when it cannot be read.
std::optional<std::string> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// The lines of a text, without their line feeds.
std::vector<std::string> SplitLines(const std::string& text);

class ChildProcess {
 public:
  // The environment of this process with `env` applied: a value sets the variable, std::nullopt
  // removes it. Standard output is a pipe read by ReadLine; standard error is inherited.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const std::string& workDir,
               const std::map<std::string, std::optional<std::string>>& env);
  // Kills the child if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  // The next line of standard output, or std::nullopt at its end or after `timeout`.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);
  void Signal(int sig);
  // The exit status, or -signal when a signal ended it, or std::nullopt when it still ran after
  // `timeout` (then it is killed).
  std::optional<int> Wait(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffered_;
};

}  // namespace mirvale::desktop::test
