#include "desktop/shell/browser_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>

#include "desktop/shell/call_threads.h"

namespace mirvale::shell {
namespace {

using Clock = std::chrono::steady_clock;

// Requests one connection may carry before it is closed; a browser opens a new one then.
constexpr std::size_t kRequestsPerConnection = 100;
// After an answer that left a body unread: how much more of it is read and dropped, and for how
// long, so that the client can read the answer before the close resets the connection.
constexpr std::size_t kLingerBytes = 64 * 1024;
constexpr std::chrono::milliseconds kLinger{1000};

// What a handler can tell the connection it runs on; see EndConnectionAfterAnswer.
struct RequestState {
  bool parsed = false;          // httplib read a well-formed head (else it answered by itself)
  bool endAfterAnswer = false;  // the handler left a body unread
};
thread_local RequestState* tRequest = nullptr;
// Set on the accept thread while it closes a connection over the limit.
thread_local bool tRefuse = false;

int msUntil(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60 * 60 * 1000));
}

void addressOf(const sockaddr_storage& addr, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = "";
  if (addr.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
    inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
    port = ntohs(in.sin_port);
  } else if (addr.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
    inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
    port = ntohs(in6.sin6_port);
  }
  ip = text;
}

}  // namespace

// A thread for every connection: a slow client never makes another one wait for a thread.
class LoopbackServer::Threads final : public httplib::TaskQueue {
 public:
  explicit Threads(LoopbackServer& server) : server_(server) {}

  void enqueue(std::function<void()> fn) override {
    // Counted from here, so that a burst of connections cannot pass the limit before their
    // threads start; process_and_close_socket takes the count back.
    if (server_.open_.fetch_add(1) < server_.limits_.maxConnections && !threads_.Run(fn)) return;
    // Over the limit, or no thread: closed at once, here on the accept thread.
    tRefuse = true;
    fn();
    tRefuse = false;
  }

  void shutdown() override { threads_.WaitIdle(); }

 private:
  LoopbackServer& server_;
  CallThreads threads_{std::chrono::seconds(10)};
};

// One connection as httplib reads and writes it. Every wait also ends when Close() is called.
class LoopbackServer::Stream final : public httplib::Stream {
 public:
  Stream(socket_t sock, int closingFd, std::chrono::milliseconds writeLimit)
      : sock_(sock), closingFd_(closingFd), writeLimit_(writeLimit) {}

  // Waits until the next request starts (buffered bytes or a readable socket), until `until`.
  bool WaitForRequest(Clock::time_point until) { return pos_ < end_ || wait(POLLIN, until); }

  // The reads of the coming request stop at `deadline` and after `maxBytes`.
  void StartRequest(Clock::time_point deadline, std::size_t maxBytes) {
    readDeadline_ = deadline;
    readLeft_ = maxBytes;
    writeDeadline_.reset();
  }

  bool is_readable() const override { return pos_ < end_ || wait(POLLIN, readDeadline_); }

  bool is_writable() const override { return wait(POLLOUT, writeDeadline()); }

  ssize_t read(char* ptr, size_t size) override {
    if (readLeft_ == 0) return -1;
    if (pos_ == end_) {
      ssize_t n = -1;
      while (wait(POLLIN, readDeadline_)) {
        n = recv(sock_, buf_, sizeof buf_, MSG_DONTWAIT);
        if (n >= 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) break;
      }
      if (n <= 0) return n == 0 ? 0 : -1;
      pos_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    const std::size_t n = std::min({size, end_ - pos_, readLeft_});
    std::memcpy(ptr, buf_ + pos_, n);
    pos_ += n;
    readLeft_ -= n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    const Clock::time_point deadline = writeDeadline();
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = send(sock_, ptr + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) {
        done += static_cast<std::size_t>(n);
      } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (!wait(POLLOUT, deadline)) break;
      } else if (errno != EINTR) {
        break;
      }
    }
    return done > 0 ? static_cast<ssize_t>(done) : -1;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      addressOf(addr, ip, port);
    }
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
      addressOf(addr, ip, port);
    }
  }

  socket_t socket() const override { return sock_; }

 private:
  // True when the socket is ready for `events` (or has failed: the next call says how) before
  // `deadline`; false on time-out or once the server is closing.
  bool wait(short events, Clock::time_point deadline) const {
    pollfd fds[2] = {{sock_, events, 0}, {closingFd_, POLLIN, 0}};
    while (true) {
      const int n = poll(fds, 2, msUntil(deadline));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0 || fds[1].revents != 0) return false;
      return fds[0].revents != 0;
    }
  }

  // The first write of an answer starts its deadline.
  Clock::time_point writeDeadline() const {
    if (!writeDeadline_) writeDeadline_ = Clock::now() + writeLimit_;
    return *writeDeadline_;
  }

  const socket_t sock_;
  const int closingFd_;
  const std::chrono::milliseconds writeLimit_;
  Clock::time_point readDeadline_ = Clock::now();
  std::size_t readLeft_ = 0;
  mutable std::optional<Clock::time_point> writeDeadline_;
  char buf_[4096];
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

LoopbackServer::LoopbackServer(ConnectionLimits limits, std::size_t maxRequestBytes)
    : limits_(limits), maxRequestBytes_(maxRequestBytes) {
  closingFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (closingFd_ < 0) {
    const base::Error cause = base::SysError(errno);
    err_ = base::Error::Wrap("shell: creating the server's stop event", cause);
  }
  new_task_queue = [this] { return new Threads(*this); };
  // What httplib announces in its Keep-Alive header.
  set_keep_alive_max_count(kRequestsPerConnection);
  set_keep_alive_timeout(
      std::max<time_t>(1, std::chrono::ceil<std::chrono::seconds>(limits.idle).count()));
}

LoopbackServer::~LoopbackServer() {
  if (closingFd_ >= 0) ::close(closingFd_);
}

void LoopbackServer::WidenBacklog() { ::listen(svr_sock_, SOMAXCONN); }

void LoopbackServer::Close() {
  const std::uint64_t one = 1;
  // Never read, so it stays readable for every wait from now on.
  [[maybe_unused]] const ssize_t n = ::write(closingFd_, &one, sizeof one);
  stop();
}

bool LoopbackServer::process_and_close_socket(socket_t sock) {
  if (tRefuse) {
    ::close(sock);
    --open_;
    return false;
  }
  // Answers go out in two writes (head, body); without this Nagle's algorithm holds the body
  // back until the client's delayed ACK, about 40 ms per call.
  const int yes = 1;
  setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);

  Stream stream(sock, closingFd_, limits_.write);
  RequestState state;
  tRequest = &state;
  bool ok = true;
  for (std::size_t served = 0; served < kRequestsPerConnection; ++served) {
    if (!stream.WaitForRequest(Clock::now() + limits_.idle)) break;
    stream.StartRequest(Clock::now() + limits_.request, maxRequestBytes_);
    state = {};
    bool clientCloses = false;
    ok = process_request(stream, served + 1 == kRequestsPerConnection, clientCloses,
                         [&state](httplib::Request& req) {
                           state.parsed = true;
                           // Answers go out as they are: loopback has no bandwidth to save,
                           // and the library's brotli costs about 1.3 ms per KB of answer.
                           req.headers.erase("Accept-Encoding");
                         });
    if (!ok || clientCloses || !state.parsed || state.endAfterAnswer) break;
  }
  tRequest = nullptr;

  if (state.endAfterAnswer) {
    // The answer goes out with a FIN; what the client still sends is dropped for a moment, so
    // that the close does not reset the connection before the client has read the answer.
    shutdown(sock, SHUT_WR);
    stream.StartRequest(Clock::now() + kLinger, kLingerBytes);
    char sink[4096];
    while (stream.read(sink, sizeof sink) > 0) {
    }
  }
  ::close(sock);
  --open_;
  return ok;
}

void EndConnectionAfterAnswer() {
  if (tRequest != nullptr) tRequest->endAfterAnswer = true;
}

}  // namespace mirvale::shell
