// SIGINT and SIGTERM end browser mode cleanly: Run returns without error and the process exits
// with status 0. Runs the shell in a child process so the signal reaches a real `--serve` run.
#include <gtest/gtest.h>
#include <httplib.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include "desktop/shell/slow_clients_for_test.h"

extern char** environ;

namespace mirvale::shell {
namespace {

using test::SlowClients;

// Reads from `fd` until `stop` returns true, EOF, or `quiet` without data.
template <class Stop>
std::string readUntil(int fd, Stop stop, int quietMs = 10000) {
  std::string out;
  char buf[256];
  while (!stop(out)) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, quietMs) <= 0) break;
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  return out;
}

// Also while a few dozen local clients hold connections open, idle or sending a request byte by
// byte: the process still ends at once.
TEST(BrowserShellSignalTest, SigintAndSigtermStopRunCleanly) {
  for (const int sig : {SIGTERM, SIGINT}) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char path[] = MIRVALE_SIGNAL_CHILD;
    char* argv[] = {path, nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, path, &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);

    const std::string first =
        readUntil(fds[0], [](const std::string& s) { return s.find('\n') != std::string::npos; });
    std::smatch m;
    static const std::regex kLine(R"(Mirvale: http://127\.0\.0\.1:(\d+)/#token=([0-9a-f]{64})\n)");
    ASSERT_TRUE(std::regex_match(first, m, kLine)) << first;

    // The server is up and answering before the signal.
    httplib::Client client("127.0.0.1", std::stoi(m[1]));
    auto res = client.Post("/bridge/Echo", {{"X-Mirvale-Token", m[2].str()}}, R"(["x"])",
                           "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);

    const SlowClients slow(std::stoi(m[1]), 32, 32);
    ASSERT_EQ(slow.Opened(), 64u);
    ASSERT_EQ(kill(pid, sig), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const std::string rest = readUntil(
        fds[0], [](const std::string&) { return false; }, 5000);
    close(fds[0]);
    int status = 0;
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (ended != pid) {
      ADD_FAILURE() << "signal " << sig << " did not end the process while clients were connected";
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << sig << " killed the process";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "signal " << sig;
    EXPECT_EQ(rest, "run returned: ok\n") << "signal " << sig;
  }
}

}  // namespace
}  // namespace mirvale::shell
