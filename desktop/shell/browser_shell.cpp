#include "desktop/shell/browser_shell.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "desktop/shell/bound_call.h"
#include "desktop/shell/bridge_script.h"
#include "desktop/shell/browser_rules.h"
#include "desktop/shell/browser_server.h"
#include "desktop/shell/file_set.h"
#include "desktop/shell/page_policy.h"
#include "desktop/shell/socket_io.h"
#include "desktop/shell/startup_thread.h"
#include "internal/base/ascii.h"
#include "internal/base/context.h"
#include "internal/base/stop_signal.h"

namespace mirvale::shell {
namespace {

constexpr std::string_view kBridgePrefix = "/bridge/";
// Room for the head of a request (and a chunked body's framing) beside the largest body.
constexpr std::size_t kMaxRequestBytes = kMaxBridgeBody + 32 * 1024;

// Every JSON answer, refusals included, is sent as what it says it is.
void answerError(httplib::Response& res, int status, std::string_view message) {
  res.status = status;
  res.set_header("Cache-Control", "no-store");
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_content(ErrorBody(message), "application/json");
}

// Whether the request says a body follows its head.
bool carriesBody(const httplib::Request& req) {
  if (req.has_header("Transfer-Encoding")) return true;
  if (!req.has_header("Content-Length")) return false;
  const std::optional<std::uint64_t> length =
      ParseContentLength(req.get_header_value("Content-Length"));
  return !length || *length > 0;
}

// What one Run serves; shared read-only by the connection threads.
class Site {
 public:
  Site(const WindowSettings& settings, std::string token, int port)
      : settings_(settings), token_(std::move(token)), port_(port) {
    if (const StaticFile* index = FindFile(settings.files, kIndexFile)) {
      document_ = InjectIntoHead(index->data, BridgeElements(settings.bound));
      policy_ = DocumentPolicy();
    }
  }

  // Answers every request that its head decides, before any of its body is read: files, every
  // refusal, and a body declared too large. Returns false only for an authorised bridge call
  // whose body is to be read next (then Call answers it).
  bool Screen(const httplib::Request& req, httplib::Response& res) const {
    if (!screen(req, res)) return false;
    if (carriesBody(req)) {
      res.set_header("Connection", "close");
      EndConnectionAfterAnswer();
    }
    return true;
  }

  // Answers a bridge call that Screen let through, with its body.
  void Call(const httplib::Request& req, httplib::Response& res, const std::string& body) const {
    const std::string_view target = req.target;
    const std::string_view path = target.substr(0, target.find_first_of("?#"));
    const std::string_view name = path.substr(kBridgePrefix.size());
    const std::optional<std::string> method = PercentDecode(name);
    std::expected<PreparedCall, base::Error> call =
        method ? PrepareCall(settings_.bound, *method, body)
               : std::unexpected(base::Error::New("unknown method: " + std::string(name)));
    if (!call) {
      answerError(res, 400, call.error().message());
      return;
    }
    std::expected<std::string, base::Error> result = InvokeCall(*call);
    if (!result) {
      answerError(res, 500, result.error().message());
      return;
    }
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_content(std::move(*result), "application/json");
  }

 private:
  bool screen(const httplib::Request& req, httplib::Response& res) const {
    if (!fromThisOrigin(res)) return true;
    const std::string_view target = req.target;
    const std::string_view path = target.substr(0, target.find_first_of("?#"));
    if (path.substr(0, kBridgePrefix.size()) != kBridgePrefix) {
      file(req, res, target);
      return true;
    }
    if (req.method != "POST") {
      res.set_header("Allow", "POST");
      answerError(res, 405, "method not allowed");
      return true;
    }
    if (!authorised()) {
      answerError(res, 403, "missing or wrong token");
      return true;
    }
    // The page's own connection from now on: never closed for a client without the token.
    ConnectionAuthorised();
    if (!IsJsonContentType(req.get_header_value("Content-Type"))) {
      answerError(res, 415, "content type must be application/json");
      return true;
    }
    if (req.has_header("Content-Encoding") &&
        !base::EqualsIgnoreCase(req.get_header_value("Content-Encoding"), "identity")) {
      answerError(res, 415, "content encoding not supported");
      return true;
    }
    return !bodyFramingAccepted(req, res);
  }

  // Every request, files included, must name this server in its one Host header, and in its
  // Origin when it sends one, as the client sent them: a page of another site, or one reached
  // through a DNS name rebound to 127.0.0.1, gets nothing. httplib percent-decodes header
  // values ("127.0.0.1%3aPORT"), so they are read from the head as received.
  bool fromThisOrigin(httplib::Response& res) const {
    const std::string_view head = RequestHead();
    const std::vector<std::string_view> hosts = RawHeaderValues(head, "Host");
    const std::vector<std::string_view> origins = RawHeaderValues(head, "Origin");
    if (hosts.size() > 1 || origins.size() > 1) {
      answerError(res, 400, "more than one Host or Origin header");
      return false;
    }
    if (hosts.empty() || !HostAllowed(hosts[0], port_)) {
      answerError(res, 403, "forbidden host");
      return false;
    }
    if (!origins.empty() && !OriginAllowed(origins[0], port_)) {
      answerError(res, 403, "forbidden origin");
      return false;
    }
    return true;
  }

  // One plain framing of at most kMaxBridgeBody bytes: a single Content-Length, or chunked alone.
  // Without either, the body would only end when the client closes: refused at once.
  static bool bodyFramingAccepted(const httplib::Request& req, httplib::Response& res) {
    const std::size_t lengths = req.get_header_value_count("Content-Length");
    const std::size_t encodings = req.get_header_value_count("Transfer-Encoding");
    if (encodings > 0 &&
        (encodings > 1 || lengths > 0 ||
         !base::EqualsIgnoreCase(req.get_header_value("Transfer-Encoding"), "chunked"))) {
      answerError(res, 400, "unsupported body framing");
      return false;
    }
    if (encodings > 0) return true;
    if (lengths == 0) {
      // What follows the head, if anything, has no known end.
      res.set_header("Connection", "close");
      EndConnectionAfterAnswer();
      answerError(res, 411, "Content-Length required");
      return false;
    }
    const std::optional<std::uint64_t> length =
        lengths == 1 ? ParseContentLength(req.get_header_value("Content-Length")) : std::nullopt;
    if (!length) {
      answerError(res, 400, "malformed Content-Length");
      return false;
    }
    if (*length > kMaxBridgeBody) {
      answerError(res, 413, "request body too large");
      return false;
    }
    return true;
  }

  void file(const httplib::Request& req, httplib::Response& res, std::string_view target) const {
    if (req.method != "GET") {
      res.set_header("Allow", "GET");
      answerError(res, 405, "method not allowed");
      return;
    }
    if (carriesBody(req)) {
      answerError(res, 400, "unexpected request body");
      return;
    }
    const StaticFile* f = ResolvePath(settings_.files, target);
    if (f == nullptr) {
      answerError(res, 404, "not found");
      return;
    }
    // Set here, not left to the routing: an answer to "Expect: 100-continue" is written
    // straight from this status.
    res.status = 200;
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Cache-Control", std::string(CacheControl(f->path)));
    if (f->path != kIndexFile) {
      res.set_content(f->data.data(), f->data.size(), std::string(f->contentType).c_str());
      return;
    }
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Content-Security-Policy", policy_);
    res.set_content(document_, std::string(f->contentType).c_str());
  }

  // Exactly one token header, as sent, with this run's token.
  bool authorised() const {
    const std::vector<std::string_view> tokens = RawHeaderValues(RequestHead(), kTokenHeader);
    return tokens.size() == 1 && ConstantTimeEqual(tokens[0], token_);
  }

  const WindowSettings& settings_;
  std::string token_;
  int port_;
  std::string document_;
  std::string policy_;
};

// Socket options and the address: 127.0.0.1 at `port`, or at a free port when it is 0. Returns
// the port bound.
std::expected<int, base::Error> bindLoopback(LoopbackServer& server, int port) {
  server.set_socket_options(sockio::SetListenOptions);
  sockio::ClearLastError();
  int bound = port;
  const bool ok = port == 0 ? (bound = server.bind_to_any_port("127.0.0.1")) > 0
                            : server.bind_to_port("127.0.0.1", port);
  if (!ok) {
    return std::unexpected(
        sockio::LastError("shell: cannot listen on 127.0.0.1:" + std::to_string(port)));
  }
  server.WidenBacklog();
  return bound;
}

// Reads an authorised bridge call's body, at most kMaxBridgeBody bytes whatever the framing, and
// has `site` answer it.
void answerCall(const Site& site, const httplib::Request& req, httplib::Response& res,
                const httplib::ContentReader& reader) {
  std::string body;
  bool tooLarge = false;
  const bool read = reader([&](const char* data, std::size_t n) {
    if (n > kMaxBridgeBody - body.size()) {
      tooLarge = true;
      return false;
    }
    body.append(data, n);
    return true;
  });
  if (tooLarge || !read) {
    res.set_header("Connection", "close");
    EndConnectionAfterAnswer();
    if (tooLarge || res.status == 413) {
      answerError(res, 413, "request body too large");
    } else {
      answerError(res, 400, "cannot read the request body");
    }
    return;
  }
  site.Call(req, res, body);
}

// Routes every request to `site`: each is answered from its head before any body is read, except
// an authorised bridge call, whose body answerCall reads.
void configureRoutes(LoopbackServer& server, const Site& site) {
  server.set_payload_max_length(kMaxBridgeBody);
  server.set_pre_routing_handler([&site](const httplib::Request& req, httplib::Response& res) {
    return site.Screen(req, res) ? httplib::Server::HandlerResponse::Handled
                                 : httplib::Server::HandlerResponse::Unhandled;
  });
  // A client that waits for "100 Continue" learns of a refusal before it sends the body.
  server.set_expect_100_continue_handler(
      [&site](const httplib::Request& req, httplib::Response& res) {
        return site.Screen(req, res) ? res.status : 100;
      });
  // Any path, line feeds included: Screen has already decided which requests get here.
  server.Post("[\\s\\S]*", [&site](const httplib::Request& req, httplib::Response& res,
                                   const httplib::ContentReader& reader) {
    answerCall(site, req, res, reader);
  });
  server.set_exception_handler([](const httplib::Request&, httplib::Response& res,
                                  std::exception_ptr) { answerError(res, 500, "internal error"); });
}

class BrowserShellImpl final : public Shell {
 public:
  explicit BrowserShellImpl(BrowserOptions options) : options_(options) {}

  std::string_view Name() const override { return "Browser"; }
  void Stop() override { stop_.Raise(); }

  base::Error Run(const WindowSettings& settings) override {
    if (stop_.err()) return base::Error::Wrap("shell", stop_.err());
    if (base::Error err = sockio::Startup(); err) return err;
    std::expected<std::string, base::Error> token = NewToken();
    if (!token) return token.error();
    // From before the address is printed, so that no signal can end the process abruptly once
    // someone may have started to use it.
    std::optional<base::ScopedStopOnSignals> signals;
    if (options_.handleSignals) signals.emplace(stop_);

    LoopbackServer server(options_.limits, kMaxRequestBytes);
    if (server.err()) return server.err();
    const std::expected<int, base::Error> port = bindLoopback(server, options_.port);
    if (!port) return port.error();
    const Site site(settings, *token, *port);
    configureRoutes(server, site);
    return serve(server, *port, *token, settings.onStartup);
  }

 private:
  // Prints the address, accepts connections on a thread of its own and runs the start-up
  // callback until Stop or a signal; then closes the server and waits for both.
  base::Error serve(LoopbackServer& server, int port, const std::string& token,
                    const std::function<void(const base::Context&)>& onStartup) {
    if (options_.out != nullptr) {
      // In the fragment: the browser hands it to the page and never sends it to a server.
      std::fprintf(options_.out, "Mirvale: http://127.0.0.1:%d/#token=%s\n", port, token.c_str());
      std::fflush(options_.out);
    }

    std::atomic<bool> listenFailed{false};
    std::thread listener;
    try {
      listener = std::thread([&] {
        if (!server.listen_after_bind()) {
          listenFailed = true;
          stop_.Raise();
        }
      });
    } catch (const std::system_error& e) {
      return base::Error::Wrap("shell: cannot start the server", base::SysError(e.code().value()));
    }
    StartupThread startup;
    const base::Error failure = startup.Start(onStartup);
    if (failure) stop_.Raise();

    stop_.Wait();
    // stop() only takes effect once the accept loop runs; wait for it so a very early stop is
    // not lost.
    while (!listenFailed && !server.is_running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server.Close();
    listener.join();
    startup.Stop();
    if (listenFailed) return base::Error::New("shell: the server stopped accepting connections");
    return failure;
  }

  BrowserOptions options_;
  base::StopSignal stop_;
};

}  // namespace

std::unique_ptr<Shell> NewBrowserShell(BrowserOptions options) {
  return std::make_unique<BrowserShellImpl>(options);
}

}  // namespace mirvale::shell
