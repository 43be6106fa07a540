// Test support: local clients that misbehave the way a hostile or broken program on the same
// machine can, against a server on 127.0.0.1, plus a sampler of this process's memory.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/shell/test_socket_for_test.h"

#ifdef _WIN32
#include <psapi.h>
#endif

namespace mirvale::shell::test {

// True once the server has closed `s` (end of stream or reset), waiting up to `timeout`. `s` must
// be non-blocking.
inline bool closedByServer(Sock s, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (readable(s, 10) && closedNow(s)) return true;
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
      const Sock fd = connectLoopback(port);
      if (!valid(fd)) continue;
      setNonBlocking(fd);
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
    for (Sock fd : idle_) closeSock(fd);
    for (const Trickle& t : trickles_) {
      if (valid(t.fd)) closeSock(t.fd);
    }
  }

  std::size_t Opened() const { return idle_.size() + trickling_.size(); }
  const std::vector<Sock>& Idle() const { return idle_; }
  // The trickling connections as first opened (without `reconnect`, the ones still in use).
  const std::vector<Sock>& Trickling() const { return trickling_; }
  // Trickling connections opened again after the server closed them.
  std::size_t Reconnected() const { return reconnected_.load(); }

 private:
  struct Trickle {
    Sock fd;
    std::size_t sent;
  };

  static bool closed(Sock fd) { return !valid(fd) || closedNow(fd); }

  void reopen(Trickle& t) {
    if (valid(t.fd)) closeSock(t.fd);
    t.fd = connectLoopback(port_);
    t.sent = 0;
    if (valid(t.fd)) {
      setNonBlocking(t.fd);
      ++reconnected_;
    }
  }

  void sendNext(Trickle& t) {
    if (!valid(t.fd)) return;
    const char c = t.sent < head_.size() ? head_[t.sent] : 'a';
    if (sendSome(t.fd, &c, 1) == 1) ++t.sent;
  }

  const int port_;
  const std::string head_;
  std::vector<Sock> idle_;
  std::vector<Sock> trickling_;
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
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return static_cast<long>(counters.WorkingSetSize);
#else
    long pages = 0, rss = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
      if (std::fscanf(f, "%ld %ld", &pages, &rss) != 2) rss = 0;
      std::fclose(f);
    }
    return rss * sysconf(_SC_PAGESIZE);
#endif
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
