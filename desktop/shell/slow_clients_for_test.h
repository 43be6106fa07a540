// Test support: local clients that misbehave the way a hostile or broken program on the same
// machine can, against a server on 127.0.0.1, plus a sampler of this process's memory.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mirvale::shell::test {

// A blocking TCP connection to 127.0.0.1:port, or -1.
inline int connectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// True once the server has closed `fd` (end of stream or reset), waiting up to `timeout`.
inline bool closedByServer(int fd, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  char buf[4096];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
  return false;
}

// `idle` connections that never send a byte and `trickling` ones that send the head of a request
// one byte every `every`, never finishing it, until destroyed. Each trickling connection sends its
// first byte as soon as it is open, so none of them ever looks idle to the server. With
// `reconnect`, a trickling connection that the server closes is opened again at once, as an
// attacker keeping the server's connection slots busy would do.
class SlowClients {
 public:
  SlowClients(int port, int idle, int trickling,
              std::chrono::milliseconds every = std::chrono::milliseconds(20),
              bool reconnect = false)
      : port_(port),
        head_("POST /bridge/Null HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
              "\r\nX-Padding: ") {
    thread_ = std::thread([this, every, reconnect] {
      while (!stop_) {
        {
          std::lock_guard lock(mu_);
          for (Trickle& t : trickles_) {
            if (reconnect && closed(t.fd)) reopen(t);
            sendNext(t);
          }
        }
        std::this_thread::sleep_for(every);
      }
    });
    for (int i = 0; i < idle + trickling; ++i) {
      const int fd = connectLoopback(port);
      if (fd < 0) continue;
      fcntl(fd, F_SETFL, O_NONBLOCK);
      std::lock_guard lock(mu_);
      if (i < idle) {
        idle_.push_back(fd);
      } else {
        trickles_.push_back({fd, 0});
        sendNext(trickles_.back());
        trickling_.push_back(fd);
      }
    }
  }

  ~SlowClients() {
    stop_ = true;
    thread_.join();
    for (int fd : idle_) close(fd);
    for (const Trickle& t : trickles_) {
      if (t.fd >= 0) close(t.fd);
    }
  }

  std::size_t Opened() const { return idle_.size() + trickling_.size(); }
  const std::vector<int>& Idle() const { return idle_; }
  // The trickling connections as first opened (without `reconnect`, the ones still in use).
  const std::vector<int>& Trickling() const { return trickling_; }
  // Trickling connections opened again after the server closed them.
  std::size_t Reconnected() const { return reconnected_.load(); }

 private:
  struct Trickle {
    int fd;
    std::size_t sent;
  };

  static bool closed(int fd) {
    if (fd < 0) return true;
    char buf[4096];
    const ssize_t n = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
  }

  void reopen(Trickle& t) {
    if (t.fd >= 0) close(t.fd);
    t.fd = connectLoopback(port_);
    t.sent = 0;
    if (t.fd >= 0) {
      fcntl(t.fd, F_SETFL, O_NONBLOCK);
      ++reconnected_;
    }
  }

  void sendNext(Trickle& t) {
    if (t.fd < 0) return;
    const char c = t.sent < head_.size() ? head_[t.sent] : 'a';
    if (send(t.fd, &c, 1, MSG_NOSIGNAL) == 1) ++t.sent;
  }

  const int port_;
  const std::string head_;
  std::vector<int> idle_;
  std::vector<int> trickling_;
  std::mutex mu_;
  std::vector<Trickle> trickles_;  // guarded by mu_
  std::atomic<std::size_t> reconnected_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The largest resident set of this process while it lives, sampled every few milliseconds.
class PeakMemory {
 public:
  PeakMemory() : start_(resident()) {
    thread_ = std::thread([this] {
      while (!stop_) {
        const long now = resident();
        if (now > peak_) peak_ = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
  }
  ~PeakMemory() { Stop(); }

  // Growth of the resident set over its size at construction, in bytes.
  long Growth() {
    Stop();
    return peak_ > start_ ? peak_ - start_ : 0;
  }

 private:
  static long resident() {
    long pages = 0, rss = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = 0;
      std::fclose(f);
    }
    return rss * sysconf(_SC_PAGESIZE);
  }

  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }

  const long start_;
  std::atomic<long> peak_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace mirvale::shell::test
