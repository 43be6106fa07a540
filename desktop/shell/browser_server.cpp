#include "desktop/shell/browser_server.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "desktop/shell/call_threads.h"
#include "desktop/shell/socket_io.h"

namespace mirvale::shell {
namespace {

using Clock = std::chrono::steady_clock;

// Requests one connection may carry before it is closed; a browser opens a new one then.
constexpr std::size_t kRequestsPerConnection = 100;
// After an answer that left a body unread: how much more of it is read and dropped, and for how
// long, so that the client can read the answer before the close resets the connection.
constexpr std::size_t kLingerBytes = 64 * 1024;
constexpr std::chrono::milliseconds kLinger{1000};

// What a handler can tell the connection it runs on (see EndConnectionAfterAnswer), and what it
// can learn of its request (RequestHead).
struct RequestState {
  bool parsed = false;               // httplib read a well-formed head (else it answered by itself)
  bool endAfterAnswer = false;       // the handler left a body unread
  std::string_view head;             // the head as received
  std::function<void()> authorised;  // tells the connection's slot (ConnectionAuthorised)
};
thread_local RequestState* tRequest = nullptr;
// On the accept thread: while set, process_and_close_socket only hands the accepted socket back
// (in tAccepted), so that the task queue can decide about it before a thread is given to it.
thread_local bool tPeek = false;
thread_local socket_t tAccepted = INVALID_SOCKET;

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

// The open connections and what each is doing, to choose which one makes room at the limit.
// Thread-safe. A connection is taken out (Leave) before its socket is closed, so that a socket
// shut down here is always still the connection's own.
class LoopbackServer::Slots {
 public:
  explicit Slots(std::size_t max) : max_(max) {}

  // Takes a newly accepted connection in, waiting for its first request. At the limit it makes
  // room first: of the connections that have never made an authorised call, the one that has
  // waited longest on its client is shut down (its thread then sees the end of the stream and
  // leaves). A connection that has made one is never closed for a newcomer, which has made none
  // yet: a local program without the token cannot cut the operator's page off by opening
  // connections. False when no connection can go: the newcomer is then refused.
  bool Enter(socket_t sock) {
    std::lock_guard lock(mu_);
    // Connections already shut down still hold a thread until they leave, a moment later; a
    // flood of newcomers must not multiply threads meanwhile.
    if (slots_.size() >= 2 * max_) return false;
    if (slots_.size() - shut_ >= max_) {
      Slot* longest = nullptr;
      for (auto& [fd, slot] : slots_) {
        if (slot.waiting && !slot.shut && !slot.authorised &&
            (longest == nullptr || slot.since < longest->since)) {
          longest = &slot;
        }
      }
      if (longest == nullptr) return false;
      longest->shut = true;
      ++shut_;
      sockio::ShutdownBoth(longest->sock);
    }
    slots_.emplace(sock, Slot{sock, true, Clock::now(), false, false});
    return true;
  }

  // The connection has made an authorised call: from now on it never makes room.
  void Authorised(socket_t sock) {
    std::lock_guard lock(mu_);
    const auto it = slots_.find(sock);
    if (it != slots_.end()) it->second.authorised = true;
  }

  // The connection waits on its client from `since`: for a request head, or for it to take an
  // answer. Waiting connections are the ones that can make room.
  void Waiting(socket_t sock, Clock::time_point since) { set(sock, true, since); }
  // The connection has a whole request head and is answering it.
  void Busy(socket_t sock) { set(sock, false, Clock::now()); }

  void Leave(socket_t sock) {
    std::lock_guard lock(mu_);
    const auto it = slots_.find(sock);
    if (it == slots_.end()) return;
    if (it->second.shut) --shut_;
    slots_.erase(it);
  }

 private:
  struct Slot {
    socket_t sock;
    bool waiting;
    Clock::time_point since;
    bool shut;        // shut down to make room; leaves soon
    bool authorised;  // has made an authorised call (ConnectionAuthorised)
  };

  void set(socket_t sock, bool waiting, Clock::time_point since) {
    std::lock_guard lock(mu_);
    const auto it = slots_.find(sock);
    if (it == slots_.end()) return;
    it->second.waiting = waiting;
    it->second.since = since;
  }

  const std::size_t max_;
  mutable std::mutex mu_;
  std::unordered_map<socket_t, Slot> slots_;  // guarded by mu_
  std::size_t shut_ = 0;                      // guarded by mu_
};

// A thread for every connection: a slow client never makes another one wait for a thread.
class LoopbackServer::Threads final : public httplib::TaskQueue {
 public:
  explicit Threads(LoopbackServer& server) : server_(server) {}

  // Runs on the accept thread, once per accepted socket.
  void enqueue(std::function<void()> fn) override {
    tPeek = true;
    fn();
    tPeek = false;
    const socket_t sock = tAccepted;
    if (!server_.slots_->Enter(sock)) {
      sockio::Close(sock);
      return;
    }
    if (threads_.Run(fn)) {
      server_.slots_->Leave(sock);
      sockio::Close(sock);
    }
  }

  void shutdown() override { threads_.WaitIdle(); }

 private:
  LoopbackServer& server_;
  CallThreads threads_{std::chrono::seconds(10)};
};

// One connection as httplib reads and writes it. Every wait also ends when Close() is called.
// It keeps the head of the request being read as received, and tells `slots` when the
// connection waits on its client and when it has a whole head to answer.
class LoopbackServer::Stream final : public httplib::Stream {
 public:
  Stream(socket_t sock, const sockio::Wakeup& closing, std::chrono::milliseconds writeLimit,
         Slots& slots)
      : sock_(sock), closing_(closing), writeLimit_(writeLimit), slots_(slots) {}

  // Waits until the next request starts (buffered bytes or a readable socket), until `until`.
  bool WaitForRequest(Clock::time_point until) {
    slots_.Waiting(sock_, Clock::now());
    return pos_ < end_ || wait(false, until);
  }

  // The reads of the coming request stop at `deadline` and after `maxBytes`; its head is kept
  // from here to the blank line that ends it.
  void StartRequest(Clock::time_point deadline, std::size_t maxBytes) {
    Drain(deadline, maxBytes);
    head_.clear();
    inHead_ = true;
  }

  // Reads from here on are dropped input, not a request: they stop at `deadline` and after
  // `maxBytes`.
  void Drain(Clock::time_point deadline, std::size_t maxBytes) {
    readDeadline_ = deadline;
    readLeft_ = maxBytes;
    writeDeadline_.reset();
    inHead_ = false;
  }

  // What has been read of the current request's head.
  std::string_view Head() const { return head_; }

  bool is_readable() const override { return pos_ < end_ || wait(false, readDeadline_); }

  bool is_writable() const override { return wait(true, writeDeadline()); }

  ssize_t read(char* ptr, size_t size) override {
    if (readLeft_ == 0) return -1;
    if (pos_ == end_) {
      sockio::Io got{sockio::Io::kFailed, 0};
      while (wait(false, readDeadline_)) {
        got = sockio::Receive(sock_, buf_, sizeof buf_);
        if (got.status != sockio::Io::kWouldBlock) break;
      }
      if (got.status != sockio::Io::kDone || got.bytes == 0) {
        return got.status == sockio::Io::kDone ? 0 : -1;
      }
      pos_ = 0;
      end_ = got.bytes;
    }
    std::size_t n = std::min({size, end_ - pos_, readLeft_});
    if (inHead_) n = keepHead(n);
    std::memcpy(ptr, buf_ + pos_, n);
    pos_ += n;
    readLeft_ -= n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    const Clock::time_point deadline = writeDeadline();
    std::size_t done = 0;
    while (done < size) {
      const sockio::Io sent = sockio::Send(sock_, ptr + done, size - done);
      if (sent.status == sockio::Io::kDone) {
        done += sent.bytes;
      } else if (sent.status == sockio::Io::kWouldBlock) {
        // A client that does not take its answer holds its slot as much as one that does not
        // send its request.
        slots_.Waiting(sock_, deadline - writeLimit_);
        const bool ready = wait(true, deadline);
        slots_.Busy(sock_);
        if (!ready) break;
      } else {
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
  // True when the socket is ready for reading, or writing when `write`, (or has failed: the next
  // call says how) before `deadline`; false on time-out or once the server is closing.
  bool wait(bool write, Clock::time_point deadline) const {
    return sockio::Wait(sock_, write, closing_, msUntil(deadline)) == sockio::Ready::kReady;
  }

  // Keeps up to `n` bytes of the buffer as part of the head, stopping after the line feed of the
  // blank line that ends it (httplib reads the head a byte at a time, and ends it at a line of
  // just "\r\n"). Returns how many bytes to hand out.
  std::size_t keepHead(std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
      const char c = buf_[pos_ + i];
      head_.push_back(c);
      if (c != '\n') continue;
      // The line just ended is "\r\n": the head is the first line or follows another line feed.
      const std::size_t size = head_.size();
      if (size >= 2 && head_[size - 2] == '\r' && (size == 2 || head_[size - 3] == '\n')) {
        inHead_ = false;
        slots_.Busy(sock_);
        return i + 1;
      }
    }
    return n;
  }

  // The first write of an answer starts its deadline.
  Clock::time_point writeDeadline() const {
    if (!writeDeadline_) writeDeadline_ = Clock::now() + writeLimit_;
    return *writeDeadline_;
  }

  const socket_t sock_;
  const sockio::Wakeup& closing_;
  const std::chrono::milliseconds writeLimit_;
  Slots& slots_;
  std::string head_;
  bool inHead_ = false;
  Clock::time_point readDeadline_ = Clock::now();
  std::size_t readLeft_ = 0;
  mutable std::optional<Clock::time_point> writeDeadline_;
  char buf_[4096];
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
};

LoopbackServer::LoopbackServer(ConnectionLimits limits, std::size_t maxRequestBytes)
    : limits_(limits),
      maxRequestBytes_(maxRequestBytes),
      closing_(std::make_unique<sockio::Wakeup>()),
      slots_(std::make_unique<Slots>(limits.maxConnections)) {
  if (closing_->err()) err_ = closing_->err();
  new_task_queue = [this] { return new Threads(*this); };
  // What httplib announces in its Keep-Alive header.
  set_keep_alive_max_count(kRequestsPerConnection);
  set_keep_alive_timeout(
      std::max<time_t>(1, std::chrono::ceil<std::chrono::seconds>(limits.idle).count()));
}

LoopbackServer::~LoopbackServer() = default;

void LoopbackServer::WidenBacklog() { sockio::ListenWide(svr_sock_); }

void LoopbackServer::Close() {
  closing_->Raise();
  stop();
}

bool LoopbackServer::process_and_close_socket(socket_t sock) {
  if (tPeek) {
    tAccepted = sock;
    return true;
  }
  // Answers go out in two writes (head, body); without this Nagle's algorithm holds the body
  // back until the client's delayed ACK, about 40 ms per call.
  sockio::PrepareConnection(sock);

  Stream stream(sock, *closing_, limits_.write, *slots_);
  RequestState state;
  tRequest = &state;
  bool ok = true;
  for (std::size_t served = 0; served < kRequestsPerConnection; ++served) {
    if (!stream.WaitForRequest(Clock::now() + limits_.idle)) break;
    stream.StartRequest(Clock::now() + limits_.request, maxRequestBytes_);
    state = {};
    state.authorised = [this, sock] { slots_->Authorised(sock); };
    bool clientCloses = false;
    ok = process_request(stream, served + 1 == kRequestsPerConnection, clientCloses,
                         [&state, &stream](httplib::Request& req) {
                           state.parsed = true;
                           state.head = stream.Head();
                           // Answers go out as they are: loopback has no bandwidth to save,
                           // and the library's brotli costs about 1.3 ms per KB of answer.
                           req.headers.erase("Accept-Encoding");
                           // Every file is answered whole (see the header).
                           req.ranges.clear();
                         });
    if (!ok || clientCloses || !state.parsed || state.endAfterAnswer) break;
  }
  tRequest = nullptr;

  if (state.endAfterAnswer) {
    // The answer goes out with a FIN; what the client still sends is dropped for a moment, so
    // that the close does not reset the connection before the client has read the answer.
    sockio::ShutdownWrite(sock);
    slots_->Waiting(sock, Clock::now());
    stream.Drain(Clock::now() + kLinger, kLingerBytes);
    char sink[4096];
    while (stream.read(sink, sizeof sink) > 0) {
    }
  }
  slots_->Leave(sock);
  sockio::Close(sock);
  return ok;
}

void EndConnectionAfterAnswer() {
  if (tRequest != nullptr) tRequest->endAfterAnswer = true;
}

void ConnectionAuthorised() {
  if (tRequest != nullptr && tRequest->authorised) tRequest->authorised();
}

std::string_view RequestHead() { return tRequest != nullptr ? tRequest->head : std::string_view(); }

}  // namespace mirvale::shell
