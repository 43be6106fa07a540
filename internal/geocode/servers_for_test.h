// Real servers on 127.0.0.1 for the tests of the HTTP and geocoding clients: a scripted HTTP(S)
// server (cpp-httplib), a TCP server that accepts and never answers, a TCP server that sends
// fixed bytes, and a throwaway TLS certificate.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace mirvale::geocode::test {

struct Reply {
  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};

struct SeenRequest {
  std::string target;  // path and query as sent
  httplib::Headers headers;
  std::chrono::steady_clock::time_point at;
};

// An HTTP server on 127.0.0.1 (any free port) that records every request and answers from a
// script, in order, repeating the last reply; or through a handler set by the test.
class FakeServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  FakeServer() : FakeServer(std::make_unique<httplib::Server>(), "http") {}
  FakeServer(std::unique_ptr<httplib::Server> server, std::string scheme)
      : server_(std::move(server)), scheme_(std::move(scheme)) {
    server_->Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
      Handler handler;
      {
        std::lock_guard<std::mutex> lock(mu_);
        seen_.push_back({req.target, req.headers, std::chrono::steady_clock::now()});
        handler = handler_;
      }
      if (handler) return handler(req, res);
      Reply reply = next();
      res.status = reply.status;
      for (const auto& [k, v] : reply.headers) res.set_header(k, v);
      res.set_content(reply.body, "application/json");
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server: cannot bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  ~FakeServer() {
    server_->stop();
    thread_.join();
  }

  void Script(std::vector<Reply> replies) {
    std::lock_guard<std::mutex> lock(mu_);
    script_ = std::move(replies);
  }
  void SetHandler(Handler h) {
    std::lock_guard<std::mutex> lock(mu_);
    handler_ = std::move(h);
  }

  std::string Origin() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }
  std::string BaseURL() const { return Origin() + "/search"; }

  std::vector<SeenRequest> Requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return seen_;
  }

 private:
  Reply next() {
    std::lock_guard<std::mutex> lock(mu_);
    if (script_.empty()) return Reply{500, "no reply scripted", {}};
    Reply r = script_.front();
    if (script_.size() > 1) script_.erase(script_.begin());
    return r;
  }

  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::vector<Reply> script_;
  std::vector<SeenRequest> seen_;
  Handler handler_;
};

// A TCP server on 127.0.0.1 that serves each connection with `reply` (raw bytes, written after
// the request head arrives) and closes it. With no reply it takes connections and never answers.
class RawServer {
 public:
  explicit RawServer(std::optional<std::string> reply = std::nullopt) : reply_(std::move(reply)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      throw std::runtime_error("raw server: cannot listen");
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }

  ~RawServer() {
    stop_ = true;
    thread_.join();
    for (int c : held_) ::close(c);
    ::close(fd_);
  }

  std::string BaseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/search"; }
  // Connections taken so far.
  int Connections() const { return connections_; }

 private:
  void serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 10) <= 0) continue;
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      ++connections_;
      if (!reply_) {
        held_.push_back(c);  // keep it open, say nothing
        continue;
      }
      std::string head;
      char buf[4096];
      while (head.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
      }
      (void)!::send(c, reply_->data(), reply_->size(), MSG_NOSIGNAL);
      ::close(c);
    }
  }

  std::optional<std::string> reply_;
  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  std::thread thread_;
  std::vector<int> held_;  // only touched by the serving thread until it is joined
};

// A self-signed certificate for 127.0.0.1 made at test time, with its key, and the certificate
// as a PEM file for a client to trust.
class ThrowawayCert {
 public:
  ThrowawayCert() {
    key_ = EVP_EC_gen("P-256");
    cert_ = X509_new();
    if (!key_ || !cert_) throw std::runtime_error("cert: out of memory");
    X509_set_version(cert_, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert_), 1);
    X509_gmtime_adj(X509_getm_notBefore(cert_), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert_), 3600);
    X509_set_pubkey(cert_, key_);
    X509_NAME* name = X509_get_subject_name(cert_);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert_, name);
    addExtension(NID_subject_alt_name, "IP:127.0.0.1");
    addExtension(NID_basic_constraints, "critical,CA:TRUE");
    if (X509_sign(cert_, key_, EVP_sha256()) == 0) throw std::runtime_error("cert: cannot sign");

    path_ = std::filesystem::temp_directory_path() /
            ("mirvale-geocode-ca-" + std::to_string(::getpid()) + "-" +
             std::to_string(reinterpret_cast<uintptr_t>(this)) + ".pem");
    FILE* f = std::fopen(path_.c_str(), "w");
    if (!f || PEM_write_X509(f, cert_) != 1) throw std::runtime_error("cert: cannot write");
    std::fclose(f);
  }
  ~ThrowawayCert() {
    std::filesystem::remove(path_);
    X509_free(cert_);
    EVP_PKEY_free(key_);
  }
  ThrowawayCert(const ThrowawayCert&) = delete;
  ThrowawayCert& operator=(const ThrowawayCert&) = delete;

  X509* cert() const { return cert_; }
  EVP_PKEY* key() const { return key_; }
  std::string pemPath() const { return path_.string(); }

 private:
  void addExtension(int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, cert_, cert_, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) throw std::runtime_error("cert: bad extension");
    X509_add_ext(cert_, ext, -1);
    X509_EXTENSION_free(ext);
  }

  EVP_PKEY* key_ = nullptr;
  X509* cert_ = nullptr;
  std::filesystem::path path_;
};

}  // namespace mirvale::geocode::test
