// Browser mode over real HTTP on 127.0.0.1: the address line, the file set, the token, the Host
// and Origin rules, the refusals (400, 403, 404, 405, 411, 413, 415), cache headers, ranges, the
// connection limits and calls that overlap.
#include "desktop/shell/browser_shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "desktop/shell/bridge_script.h"
#include "desktop/shell/browser_rules.h"
#include "desktop/shell/browser_shell_for_test.h"
#include "desktop/shell/page_policy.h"
#include "desktop/shell/slow_clients_for_test.h"
#include "desktop/shell/test_socket_for_test.h"

namespace mirvale::shell {
namespace {

using test::PeakMemory;
using test::RunningBrowser;
using test::SlowClients;
using test::closedByServer;
using test::connectLoopback;
using test::Sock;

using ::testing::HasSubstr;
using ::testing::StartsWith;
using json = nlohmann::json;

constexpr char kIndex[] =
    "<!doctype html><html><head><script type=\"module\" src=\"/assets/app.js\"></script></head>"
    "<body></body></html>";
constexpr char kFont[] = "wOF2\0\x01\x02\xff";

// As large as the page's style sheet.
const std::string kStyle = [] {
  std::string css;
  while (css.size() < 235 * 1024) css += ".c" + std::to_string(css.size()) + "{color:red}\n";
  return css;
}();

const StaticFile kFiles[] = {
    {"index.html", "text/html; charset=utf-8", kIndex},
    {"assets/app.js", "text/javascript; charset=utf-8", "console.log(1);"},
    {"assets/font.woff2", "font/woff2", std::string_view(kFont, sizeof kFont - 1)},
    {"assets/index.0a1b2c3d.css", "text/css; charset=utf-8", kStyle},
};

std::string percentEncoded(char c) {
  char out[4];
  std::snprintf(out, sizeof out, "%%%02X", static_cast<unsigned char>(c));
  return out;
}

// A latch that Slow() waits on, so a test decides how long a slow call stays in flight.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool open = false;
  int entered = 0;

  void Open() {
    std::lock_guard lock(mu);
    open = true;
    cv.notify_all();
  }
  void WaitEntered(int n) {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return entered >= n; });
  }
};

class BrowserShellTest : public ::testing::Test {
 protected:
  BrowserShellTest() {
    settings_.title = "Mirvale";
    settings_.files = kFiles;
    settings_.bound.name = "App";
    auto& m = settings_.bound.methods;
    m.push_back({"Echo", 2, [](const std::vector<std::string>& a) -> BoundResult {
                   return std::optional<std::vector<std::string>>(a);
                 }});
    m.push_back({"Text", 1, [](const std::vector<std::string>& a) -> BoundResult { return a[0]; }});
    m.push_back({"Null", 0, [](const std::vector<std::string>&) -> BoundResult {
                   return std::optional<std::vector<std::string>>();
                 }});
    m.push_back({"Slow", 0, [this](const std::vector<std::string>&) -> BoundResult {
                   std::unique_lock lock(gate_.mu);
                   ++gate_.entered;
                   gate_.cv.notify_all();
                   gate_.cv.wait(lock, [&] { return gate_.open; });
                   return std::string("slow done");
                 }});
    settings_.onStartup = [this](const base::Context& ctx) {
      {
        std::lock_guard lock(startupMu_);
        startupThread_ = std::this_thread::get_id();
        ++startups_;
      }
      // The context lives as long as the shell runs.
      (void)ctx.Wait(std::chrono::hours(1));  // why it ended is read below
      std::lock_guard lock(startupMu_);
      startupEndedByStop_ = static_cast<bool>(ctx.Err());
    };
  }

  void SetUp() override {
    browser_ = std::make_unique<RunningBrowser>(settings_);
    ASSERT_TRUE(browser_->ok()) << "first line: " << browser_->firstLine();
  }

  void TearDown() override {
    gate_.Open();
    if (browser_) {
      EXPECT_TRUE(browser_->Stop().ok());
    }
  }

  httplib::Client client() const {
    httplib::Client c("127.0.0.1", browser_->port());
    c.set_read_timeout(10, 0);
    return c;
  }

  httplib::Headers authorised(httplib::Headers extra = {}) const {
    extra.emplace(std::string(kTokenHeader), browser_->token());
    return extra;
  }

  httplib::Result call(const std::string& method, const std::string& body,
                       const httplib::Headers& headers) const {
    return client().Post(("/bridge/" + method).c_str(), headers, body, "application/json");
  }

  WindowSettings settings_;
  Gate gate_;
  std::unique_ptr<RunningBrowser> browser_;
  std::mutex startupMu_;  // a test may run two shells over these settings
  int startups_ = 0;
  std::thread::id startupThread_;
  bool startupEndedByStop_ = false;
};

// An answer to a request written byte for byte (paths, methods and headers a client library
// would clean up) on a fresh connection.
struct RawAnswer {
  std::string head;           // up to the blank line that ends it
  std::size_t bodyBytes = 0;  // what followed, up to the server's close (only when read whole)

  int Status() const {
    int status = -1;
    std::sscanf(head.c_str(), "HTTP/1.1 %d", &status);
    return status;
  }
  std::string StatusLine() const { return head.substr(0, head.find("\r\n")); }
};

// Reads the answer's head only (a refused body may leave the connection open), or with `whole`
// everything up to the server's close.
RawAnswer rawAnswer(int port, const std::string& request, bool whole = false) {
  RawAnswer out;
  const Sock fd = connectLoopback(port);
  if (!test::valid(fd)) return out;
  test::setTimeouts(fd, 10);
  (void)test::sendSome(fd, request.data(), request.size());
  std::string answer;
  char buf[64 * 1024];
  long n;
  std::size_t end = std::string::npos;
  while ((end == std::string::npos || whole) && (n = test::recvSome(fd, buf, sizeof buf)) > 0) {
    if (end == std::string::npos) {
      answer.append(buf, static_cast<std::size_t>(n));
      end = answer.find("\r\n\r\n");
      if (end != std::string::npos) out.bodyBytes = answer.size() - end - 4;
    } else {
      out.bodyBytes += static_cast<std::size_t>(n);
    }
  }
  test::closeSock(fd);
  out.head = answer.substr(0, end == std::string::npos ? answer.size() : end + 4);
  return out;
}

// The status code of the answer to a raw request, or -1.
int rawStatus(int port, const std::string& request) { return rawAnswer(port, request).Status(); }

TEST_F(BrowserShellTest, FirstLineGivesTheLoopbackAddressAndAFreshToken) {
  EXPECT_THAT(browser_->firstLine(), StartsWith("Mirvale: http://127.0.0.1:"));
  RunningBrowser second(settings_);
  ASSERT_TRUE(second.ok());
  EXPECT_NE(second.token(), browser_->token());
  EXPECT_NE(second.port(), browser_->port());
  EXPECT_TRUE(second.Stop().ok());
}

TEST_F(BrowserShellTest, ServesTheDocumentWithTheBridgeFirstInTheHead) {
  for (const char* path : {"/", "/index.html"}) {
    auto res = client().Get(path);
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
    EXPECT_THAT(res->body,
                StartsWith("<!doctype html><html><head><script type=\"application/json\">{"));
    const std::size_t bridge = res->body.find("window[bound.name]");
    const std::size_t page = res->body.find("/assets/app.js");
    ASSERT_NE(bridge, std::string::npos);
    EXPECT_LT(bridge, page) << "the bridge must run before the page's script";
    EXPECT_FALSE(res->has_header("Set-Cookie")) << "no token, no cookie";
  }
}

// The token travels in the address's fragment, which no browser sends to a server, and comes
// back only in a header: a cookie of 127.0.0.1 would reach every other server on this machine.
TEST_F(BrowserShellTest, TheDocumentSetsNoCookieWhateverItsAddress) {
  for (const std::string& path : std::vector<std::string>{
           "/", "/?token=" + browser_->token(), "/index.html?token=" + browser_->token()}) {
    auto res = client().Get(path.c_str());
    ASSERT_TRUE(res) << path;
    EXPECT_EQ(res->status, 200) << path;
    EXPECT_FALSE(res->has_header("Set-Cookie")) << path;
  }
}

TEST_F(BrowserShellTest, ServesAssetsByteForByte) {
  auto res = client().Get("/assets/font.woff2");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "font/woff2");
  EXPECT_EQ(res->body, std::string(kFont, sizeof kFont - 1));
  res = client().Get("/assets/app.js");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, "console.log(1);");
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
}

// Loopback has no bandwidth to save, and compressing is not free: the library's brotli at its
// default quality costs about 1.3 ms per KB, which made the page's style sheet take 300 ms.
TEST_F(BrowserShellTest, AnswersAreNeverCompressedWhateverTheClientAccepts) {
  httplib::Client c = client();
  c.set_decompress(false);
  const httplib::Headers accepts = {{"Accept-Encoding", "br, gzip, deflate"}};
  const struct {
    const char* what;
    httplib::Result res;
    std::string body;
  } cases[] = {
      {"asset", c.Get("/assets/app.js", accepts), "console.log(1);"},
      {"document", c.Get("/", accepts), ""},
      {"bridge call",
       c.Post("/bridge/Echo", authorised(accepts), R"(["a","b"])", "application/json"),
       R"(["a","b"])"},
  };
  for (const auto& k : cases) {
    ASSERT_TRUE(k.res) << k.what;
    EXPECT_EQ(k.res->status, 200) << k.what;
    EXPECT_FALSE(k.res->has_header("Content-Encoding")) << k.what;
    if (!k.body.empty()) {
      EXPECT_EQ(k.res->body, k.body) << k.what;
    }
  }
}

TEST_F(BrowserShellTest, FileSetStatusTable) {
  const std::string host = "Host: " + browser_->host() + "\r\nConnection: close\r\n";
  static const struct {
    const char* requestLine;
    int want;
  } cases[] = {
      {"GET /assets/app.js HTTP/1.1", 200},
      {"GET /assets/missing.js HTTP/1.1", 404},
      {"GET /missing HTTP/1.1", 404},
      {"GET /assets/ HTTP/1.1", 404},
      {"GET /assets/../index.html HTTP/1.1", 404},
      {"GET /assets/%2e%2e/index.html HTTP/1.1", 404},
      {"GET /assets/%2E%2E/index.html HTTP/1.1", 404},
      {"GET /assets/..%2findex.html HTTP/1.1", 404},
      {"GET /assets/%252e%252e/index.html HTTP/1.1", 404},
      {"GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1", 404},
      {"GET /../../etc/passwd HTTP/1.1", 404},
      {"GET /assets/..\\..\\index.html HTTP/1.1", 404},
      {"GET /index.html%00 HTTP/1.1", 404},
      {"GET /bridge HTTP/1.1", 404},
      {"POST / HTTP/1.1\r\nContent-Length: 0", 405},
      {"PUT /assets/app.js HTTP/1.1\r\nContent-Length: 0", 405},
      {"DELETE /index.html HTTP/1.1", 405},
      {"PATCH / HTTP/1.1\r\nContent-Length: 0", 405},
      {"OPTIONS / HTTP/1.1", 405},
      {"HEAD / HTTP/1.1", 405},
      {"HEAD /missing HTTP/1.1", 405},
      {"TRACE / HTTP/1.1", 405},
      {"CONNECT 127.0.0.1:1 HTTP/1.1", 405},
      // A chunked body on a method without one is refused before it is read.
      {"GET / HTTP/1.1\r\nTransfer-Encoding: chunked", 400},
  };
  for (const auto& c : cases) {
    const RawAnswer answer =
        rawAnswer(browser_->port(), std::string(c.requestLine) + "\r\n" + host + "\r\n");
    EXPECT_EQ(answer.Status(), c.want) << c.requestLine;
    // Files and the JSON error answers alike are sent as what they say they are.
    EXPECT_THAT(answer.head, HasSubstr("\r\nX-Content-Type-Options: nosniff\r\n")) << c.requestLine;
  }
}

TEST_F(BrowserShellTest, BridgeCallsWithTheTokenHeader) {
  auto res = call("Echo", R"(["a","b"])", authorised());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
  EXPECT_EQ(json::parse(res->body), json({"a", "b"}));

  res = call("Text", R"(["S\u00c3O PAULO"])", authorised());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(json::parse(res->body), "S\xc3\x83O PAULO");

  res = call("Null", "[]", authorised());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "null");
}

TEST_F(BrowserShellTest, BridgeStatusTable) {
  const std::string token = browser_->token();
  std::string wrongToken = token;
  wrongToken.back() = wrongToken.back() == '0' ? '1' : '0';
  const std::string port = std::to_string(browser_->port());
  static const auto none = httplib::Headers{};
  const struct {
    const char* name;
    std::string method;
    std::string body;
    httplib::Headers headers;
    const char* contentType;
    int want;
    const char* wantError;  // substring of {"error": ...}, or nullptr
  } cases[] = {
      {"ok",
       "Echo",
       R"(["a","b"])",
       {{"X-Mirvale-Token", token}},
       "application/json",
       200,
       nullptr},
      {"ok with charset",
       "Echo",
       R"(["a","b"])",
       {{"X-Mirvale-Token", token}},
       "application/json; charset=utf-8",
       200,
       nullptr},
      {"localhost host",
       "Echo",
       R"(["a","b"])",
       {{"X-Mirvale-Token", token}, {"Host", "localhost:" + port}},
       "application/json",
       200,
       nullptr},
      {"loopback origin",
       "Echo",
       R"(["a","b"])",
       {{"X-Mirvale-Token", token}, {"Origin", "http://127.0.0.1:" + port}},
       "application/json",
       200,
       nullptr},
      {"localhost origin",
       "Echo",
       R"(["a","b"])",
       {{"X-Mirvale-Token", token}, {"Origin", "http://localhost:" + port}},
       "application/json",
       200,
       nullptr},
      // 403: token.
      {"no token", "Echo", R"(["a","b"])", {}, "application/json", 403, "token"},
      {"wrong token",
       "Echo",
       R"(["a","b"])",
       {{"X-Mirvale-Token", wrongToken}},
       "application/json",
       403,
       "token"},
      {"short token",
       "Echo",
       R"(["a","b"])",
       {{"X-Mirvale-Token", token.substr(0, 63)}},
       "application/json",
       403,
       "token"},
      // A cookie is no credential, not even one with the right token.
      {"the former session cookie",
       "Echo",
       R"(["a","b"])",
       {{"Cookie", "mirvale_token_" + port + "=" + token}},
       "application/json",
       403,
       "token"},
      {"cookie beside a wrong header",
       "Echo",
       R"(["a","b"])",
       {{"Cookie", "mirvale_token_" + port + "=" + token}, {"X-Mirvale-Token", wrongToken}},
       "application/json",
       403,
       "token"},
      {"token percent-encoded",
       "Echo",
       R"(["a","b"])",
       {{"X-Mirvale-Token", percentEncoded(token[0]) + token.substr(1)}},
       "application/json",
       403,
       "token"},
      // 403: Host and Origin.
      {"foreign host",
       "Echo",
       R"(["a","b"])",
       {{"X-Mirvale-Token", token}, {"Host", "evil.example:" + port}},
       "application/json",
       403,
       "host"},
      {"other port",
       "Echo",
       R"(["a","b"])",
       {{"X-Mirvale-Token", token}, {"Host", "127.0.0.1:1"}},
       "application/json",
       403,
       "host"},
      {"host without port",
       "Echo",
       R"(["a","b"])",
       {{"X-Mirvale-Token", token}, {"Host", "127.0.0.1"}},
       "application/json",
       403,
       "host"},
      {"foreign origin",
       "Echo",
       R"(["a","b"])",
       {{"X-Mirvale-Token", token}, {"Origin", "http://evil.example"}},
       "application/json",
       403,
       "origin"},
      {"null origin",
       "Echo",
       R"(["a","b"])",
       {{"X-Mirvale-Token", token}, {"Origin", "null"}},
       "application/json",
       403,
       "origin"},
      {"https origin",
       "Echo",
       R"(["a","b"])",
       {{"X-Mirvale-Token", token}, {"Origin", "https://127.0.0.1:" + port}},
       "application/json",
       403,
       "origin"},
      // 400: refused calls.
      {"unknown method",
       "Nope",
       "[]",
       {{"X-Mirvale-Token", token}},
       "application/json",
       400,
       "unknown method: Nope"},
      {"malformed JSON",
       "Echo",
       R"(["a",)",
       {{"X-Mirvale-Token", token}},
       "application/json",
       400,
       "malformed JSON"},
      {"empty body",
       "Echo",
       "",
       {{"X-Mirvale-Token", token}},
       "application/json",
       400,
       "malformed JSON"},
      {"not an array",
       "Echo",
       R"({"a":"b"})",
       {{"X-Mirvale-Token", token}},
       "application/json",
       400,
       "must be a JSON array"},
      {"too few",
       "Echo",
       R"(["a"])",
       {{"X-Mirvale-Token", token}},
       "application/json",
       400,
       "Echo expects 2 arguments, got 1"},
      {"too many",
       "Null",
       R"(["a"])",
       {{"X-Mirvale-Token", token}},
       "application/json",
       400,
       "Null expects 0 arguments, got 1"},
      {"wrong kind",
       "Echo",
       R"(["a",2])",
       {{"X-Mirvale-Token", token}},
       "application/json",
       400,
       "argument 2 of Echo must be a string"},
      {"null argument",
       "Text",
       "[null]",
       {{"X-Mirvale-Token", token}},
       "application/json",
       400,
       "argument 1 of Text must be a string"},
      // 415: not JSON.
      {"form post",
       "Echo",
       R"(["a","b"])",
       {{"X-Mirvale-Token", token}},
       "application/x-www-form-urlencoded",
       415,
       "application/json"},
      {"text post",
       "Echo",
       R"(["a","b"])",
       {{"X-Mirvale-Token", token}},
       "text/plain",
       415,
       "application/json"},
  };
  for (const auto& c : cases) {
    auto res = client().Post(("/bridge/" + c.method).c_str(), c.headers, c.body, c.contentType);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.want) << c.name << ": " << res->body;
    EXPECT_EQ(res->get_header_value("X-Content-Type-Options"), "nosniff") << c.name;
    if (c.wantError != nullptr) {
      EXPECT_EQ(res->get_header_value("Content-Type"), "application/json") << c.name;
      const json body = json::parse(res->body, nullptr, false);
      ASSERT_TRUE(body.is_object() && body.contains("error")) << c.name << ": " << res->body;
      EXPECT_THAT(body["error"].get<std::string>(), HasSubstr(c.wantError)) << c.name;
    }
  }
}

TEST_F(BrowserShellTest, BridgeRefusesOtherMethods) {
  const std::string host = "Host: " + browser_->host() +
                           "\r\nX-Mirvale-Token: " + browser_->token() +
                           "\r\nConnection: close\r\n";
  for (const char* line :
       {"GET /bridge/Echo HTTP/1.1", "PUT /bridge/Echo HTTP/1.1\r\nContent-Length: 2",
        "DELETE /bridge/Null HTTP/1.1", "HEAD /bridge/Null HTTP/1.1",
        "OPTIONS /bridge/Null HTTP/1.1"}) {
    std::string req = std::string(line) + "\r\n" + host + "\r\n";
    if (std::string_view(line).find("Content-Length") != std::string_view::npos) req += "[]";
    EXPECT_EQ(rawStatus(browser_->port(), req), 405) << line;
  }
}

TEST_F(BrowserShellTest, BodiesOverSixtyFourKibAreRefused) {
  // A call whose JSON body is exactly the limit still goes through; one byte more does not.
  const std::size_t overhead = std::string(R"(["",""])").size();
  const std::string atLimit = R"([")" + std::string(kMaxBridgeBody - overhead, 'x') + R"(",""])";
  ASSERT_EQ(atLimit.size(), kMaxBridgeBody);
  auto res = call("Echo", atLimit, authorised());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);

  const std::string over = R"([")" + std::string(kMaxBridgeBody - overhead + 1, 'x') + R"(",""])";
  res = call("Echo", over, authorised());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 413);

  // The same limit holds when the body's length is not declared in advance.
  auto chunked = [&](const std::string& body) {
    char size[32];
    std::snprintf(size, sizeof size, "%zx", body.size());
    return rawStatus(browser_->port(),
                     "POST /bridge/Echo HTTP/1.1\r\nHost: " + browser_->host() +
                         "\r\nX-Mirvale-Token: " + browser_->token() +
                         "\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
                         "Connection: close\r\n\r\n" +
                         size + "\r\n" + body + "\r\n0\r\n\r\n");
  };
  EXPECT_EQ(chunked(atLimit), 200);
  EXPECT_EQ(chunked(over), 413);

  // The refusal leaves the server answering new calls.
  res = call("Null", "[]", authorised());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

// A request head followed by a body of `total` bytes, sent for as long as the server takes it
// (64 KiB at a time, as chunks when `chunked`). Returns how much of the body went out and the
// answer's status (-1 when none could be read).
struct Streamed {
  std::size_t sent = 0;
  int status = -1;
};
Streamed streamBody(int port, const std::string& head, std::size_t total, bool chunked) {
  Streamed out;
  const Sock fd = connectLoopback(port);
  if (!test::valid(fd)) return out;
  test::setTimeouts(fd, 10);
  auto sendAll = [fd](const std::string& data) {
    for (std::size_t done = 0; done < data.size();) {
      const long n = test::sendSome(fd, data.data() + done, data.size() - done);
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  };
  const std::string piece(64 * 1024, 'x');
  bool open = sendAll(head);
  while (open && out.sent < total) {
    open = chunked ? sendAll("10000\r\n" + piece + "\r\n") : sendAll(piece);
    if (open) out.sent += piece.size();
  }
  if (open && chunked) sendAll("0\r\n\r\n");
  std::string answer;
  char buf[4096];
  long n;
  while (answer.find("\r\n\r\n") == std::string::npos &&
         (n = test::recvSome(fd, buf, sizeof buf)) > 0) {
    answer.append(buf, static_cast<std::size_t>(n));
  }
  test::closeSock(fd);
  std::sscanf(answer.c_str(), "HTTP/1.1 %d", &out.status);
  return out;
}

TEST_F(BrowserShellTest, ABodyNobodyAskedForIsNeverReadAndNoneGrowsMemory) {
  constexpr std::size_t kStream = 100 * 1024 * 1024;
  const std::string host = "Host: " + browser_->host() + "\r\n";
  const std::string authorisedHead =
      host + "X-Mirvale-Token: " + browser_->token() + "\r\nContent-Type: application/json\r\n";
  const std::string length = "Content-Length: " + std::to_string(kStream) + "\r\n\r\n";
  const std::string chunked = "Transfer-Encoding: chunked\r\n\r\n";
  const struct {
    std::string head;
    bool chunked;
    int want;
  } cases[] = {
      // A path with an encoded line feed matches no route.
      {"POST /%0A HTTP/1.1\r\n" + host + chunked, true, 405},
      {"POST /%0A HTTP/1.1\r\n" + host + length, false, 405},
      {"PUT /%0A HTTP/1.1\r\n" + host + chunked, true, 405},
      {"GET / HTTP/1.1\r\n" + host + length, false, 400},
      {"POST /bridge/Null HTTP/1.1\r\n" + host + "Content-Type: application/json\r\n" + chunked,
       true, 403},
      {"POST /bridge/%0A HTTP/1.1\r\n" + authorisedHead + chunked, true, 413},
      {"POST /bridge/Null HTTP/1.1\r\n" + authorisedHead + chunked, true, 413},
      {"POST /bridge/Null HTTP/1.1\r\n" + authorisedHead + length, false, 413},
  };
  PeakMemory memory;
  for (const auto& c : cases) {
    const Streamed got = streamBody(browser_->port(), c.head, kStream, c.chunked);
    EXPECT_LT(got.sent, kStream) << "the server took the whole body of\n" << c.head;
    EXPECT_EQ(got.status, c.want) << c.head;
  }
  EXPECT_LT(memory.Growth(), 16l * 1024 * 1024) << "the process grew while bodies streamed in";

  // The server still answers.
  auto res = call("Null", "[]", authorised());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(BrowserShellTest, BodyFramingTable) {
  const std::string head = "POST /bridge/Null HTTP/1.1\r\nHost: " + browser_->host() +
                           "\r\nX-Mirvale-Token: " + browser_->token() +
                           "\r\nContent-Type: application/json\r\nConnection: close\r\n";
  static const struct {
    const char* framing;  // header lines, then the blank line and the body
    int want;
  } cases[] = {
      {"Content-Length: 2\r\n\r\n[]", 200},
      {"Transfer-Encoding: chunked\r\n\r\n2\r\n[]\r\n0\r\n\r\n", 200},
      {"Content-Encoding: identity\r\nContent-Length: 2\r\n\r\n[]", 200},
      {"Content-Length: 2\r\nContent-Length: 2\r\n\r\n[]", 400},
      {"Content-Length: +2\r\n\r\n[]", 400},
      {"Content-Length: 0x2\r\n\r\n[]", 400},
      {"Transfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n2\r\n[]\r\n0\r\n\r\n", 400},
      {"Transfer-Encoding: gzip, chunked\r\n\r\n2\r\n[]\r\n0\r\n\r\n", 400},
      {"Content-Encoding: gzip\r\nContent-Length: 2\r\n\r\n[]", 415},
      {"Content-Length: 65537\r\n\r\n", 413},
      // Neither framing: refused at once rather than waiting for a close that never comes.
      {"\r\n[]", 411},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rawStatus(browser_->port(), head + c.framing), c.want) << c.framing;
  }
}

// A client that sends "Expect: 100-continue" hears either "100 Continue" (the server wants the
// body) or the final answer, with a well-formed status line either way, and a refusal before it
// sends the body.
TEST_F(BrowserShellTest, AClientWaitingToSendItsBodyGetsAValidStatusLineFirst) {
  const std::string host = "Host: " + browser_->host() + "\r\nExpect: 100-continue\r\n";
  const std::string call = "Content-Type: application/json\r\nContent-Length: 2\r\n";
  const struct {
    std::string head;
    int want;
  } cases[] = {
      {"GET / HTTP/1.1\r\n" + host, 200},
      {"GET /assets/app.js HTTP/1.1\r\n" + host, 200},
      {"GET /missing HTTP/1.1\r\n" + host, 404},
      {"POST / HTTP/1.1\r\n" + host + "Content-Length: 2\r\n", 405},
      {"POST /bridge/Null HTTP/1.1\r\n" + host + call, 403},
      {"POST /bridge/Null HTTP/1.1\r\n" + host + "X-Mirvale-Token: " + browser_->token() +
           "\r\nContent-Type: application/json\r\n",
       411},
      {"POST /bridge/Null HTTP/1.1\r\n" + host + "X-Mirvale-Token: " + browser_->token() + "\r\n" +
           call,
       100},
  };
  static const std::regex kStatusLine(R"(HTTP/1\.1 [1-5][0-9][0-9] [A-Z][A-Za-z -]*)");
  for (const auto& c : cases) {
    const RawAnswer answer = rawAnswer(browser_->port(), c.head + "\r\n");
    EXPECT_TRUE(std::regex_match(answer.StatusLine(), kStatusLine)) << answer.StatusLine() << "\n"
                                                                    << c.head;
    EXPECT_EQ(answer.Status(), c.want) << c.head;
  }
}

// Byte ranges of the small compiled-in files are not worth honouring, and a list of them
// repeated thousands of times would make the answer (built whole in memory) thousands of times
// the file: every Range is ignored and the file is answered whole, once.
TEST_F(BrowserShellTest, RangesAreIgnoredSoNoRequestCostsMoreThanItsFile) {
  std::string many = "bytes=0-";
  for (int i = 1; i < 2600; ++i) many += ",0-";
  const std::string head = "GET /assets/index.0a1b2c3d.css HTTP/1.1\r\nHost: " + browser_->host() +
                           "\r\nConnection: close\r\nRange: ";
  PeakMemory memory;
  for (const std::string& range :
       {many, std::string("bytes=0-9"), std::string("bytes=-5"), std::string("bytes=0-0,2-2")}) {
    const RawAnswer answer = rawAnswer(browser_->port(), head + range + "\r\n\r\n", true);
    EXPECT_EQ(answer.Status(), 200) << range.substr(0, 40);
    EXPECT_EQ(answer.bodyBytes, kStyle.size()) << range.substr(0, 40);
  }
  EXPECT_LT(memory.Growth(), 32l * 1024 * 1024) << "a ranged request grew the process";
}

TEST_F(BrowserShellTest, TwoInstancesEachTakeOnlyTheirOwnToken) {
  RunningBrowser second(settings_);
  ASSERT_TRUE(second.ok()) << second.firstLine();
  for (const RunningBrowser* b : {browser_.get(), &second}) {
    for (const RunningBrowser* tokenOf : {browser_.get(), &second}) {
      httplib::Client c("127.0.0.1", b->port());
      auto res =
          c.Post("/bridge/Null", {{"X-Mirvale-Token", tokenOf->token()}}, "[]", "application/json");
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, b == tokenOf ? 200 : 403) << "port " << b->port();
    }
  }
  EXPECT_TRUE(second.Stop().ok());
}

// A page that a DNS-rebinding name or another origin loads gets nothing: the document and the
// files answer only requests whose single Host (and Origin, when sent) name this server, read as
// sent, never percent-decoded.
TEST_F(BrowserShellTest, EveryAnswerNeedsOneLoopbackHostAndOrigin) {
  const std::string port = std::to_string(browser_->port());
  const std::string token = "X-Mirvale-Token: " + browser_->token() + "\r\n";
  const std::string call = "Content-Type: application/json\r\nContent-Length: 2\r\n";
  const struct {
    const char* name;
    std::string head;  // request line and header lines but Connection
    std::string body;
    int want;
  } cases[] = {
      {"document", "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n", "", 200},
      {"asset, same origin",
       "GET /assets/app.js HTTP/1.1\r\nHost: localhost:" + port +
           "\r\nOrigin: http://localhost:" + port + "\r\n",
       "", 200},
      {"document, rebinding host", "GET / HTTP/1.1\r\nHost: evil.example:" + port + "\r\n", "",
       403},
      {"asset, rebinding host",
       "GET /assets/app.js HTTP/1.1\r\nHost: evil.example:" + port + "\r\n", "", 403},
      {"missing file, rebinding host", "GET /nope HTTP/1.1\r\nHost: evil.example\r\n", "", 403},
      {"asset, no host", "GET /assets/app.js HTTP/1.1\r\n", "", 403},
      {"asset, foreign origin",
       "GET /assets/app.js HTTP/1.1\r\nHost: 127.0.0.1:" + port +
           "\r\nOrigin: http://evil.example\r\n",
       "", 403},
      {"document, percent-encoded host", "GET / HTTP/1.1\r\nHost: 127.0.0.1%3a" + port + "\r\n", "",
       403},
      {"call, percent-encoded host",
       "POST /bridge/Null HTTP/1.1\r\nHost: 127.0.0.1%3A" + port + "\r\n" + token + call, "[]",
       403},
      {"call, percent-encoded origin",
       "POST /bridge/Null HTTP/1.1\r\nHost: 127.0.0.1:" + port +
           "\r\nOrigin: http%3a//127.0.0.1:" + port + "\r\n" + token + call,
       "[]", 403},
      {"document, two hosts",
       "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nHost: 127.0.0.1:" + port + "\r\n", "",
       400},
      {"call, two hosts",
       "POST /bridge/Null HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nhost: evil.example\r\n" +
           token + call,
       "[]", 400},
      {"call, two origins",
       "POST /bridge/Null HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nOrigin: http://127.0.0.1:" +
           port + "\r\nOrigin: http://evil.example\r\n" + token + call,
       "[]", 400},
      {"call", "POST /bridge/Null HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\n" + token + call,
       "[]", 200},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rawStatus(browser_->port(), c.head + "Connection: close\r\n\r\n" + c.body), c.want)
        << c.name;
  }
}

// Hashed names change with their content, so those files may be kept for good; the document
// names them and is checked on every load.
TEST_F(BrowserShellTest, HashedAssetsAreCachedForGoodAndTheDocumentIsRevalidated) {
  const struct {
    const char* path;
    const char* want;
  } cases[] = {
      {"/", "no-cache"},
      {"/index.html", "no-cache"},
      {"/assets/index.0a1b2c3d.css", "public, max-age=31536000, immutable"},
      {"/assets/app.js", "no-cache"},
  };
  for (const auto& c : cases) {
    auto res = client().Get(c.path);
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, 200) << c.path;
    EXPECT_EQ(res->get_header_value("Cache-Control"), c.want) << c.path;
  }
}

TEST_F(BrowserShellTest, TheDocumentCannotBeFramedAndRunsOnlyTheShellsInlineScript) {
  auto res = client().Get("/");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->get_header_value("X-Frame-Options"), "DENY");
  // The policy allows exactly the inline script the document carries, by its hash.
  const std::size_t open = res->body.find("<script>");
  ASSERT_NE(open, std::string::npos);
  const std::size_t text = open + std::string("<script>").size();
  const std::size_t close = res->body.find("</script>", text);
  ASSERT_NE(close, std::string::npos);
  EXPECT_EQ(res->body.substr(text, close - text), BridgeScript());
  EXPECT_EQ(res->get_header_value("Content-Security-Policy"), DocumentPolicy());
}

TEST_F(BrowserShellTest, IdleAndTricklingConnectionsDoNotStallACall) {
  SlowClients slow(browser_->port(), 32, 32);
  ASSERT_EQ(slow.Opened(), 64u);
  httplib::Client c = client();
  c.set_read_timeout(5, 0);
  auto res = c.Post("/bridge/Null", authorised(), "[]", "application/json");
  ASSERT_TRUE(res) << "a call waited behind slow connections";
  EXPECT_EQ(res->status, 200);
}

TEST_F(BrowserShellTest, StopEndsRunWhileSlowClientsAreConnected) {
  auto slow = std::make_unique<SlowClients>(browser_->port(), 32, 32);
  ASSERT_EQ(slow->Opened(), 64u);
  std::future<base::Error> stopped =
      std::async(std::launch::async, [&] { return browser_->Stop(); });
  const bool inTime = stopped.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  slow.reset();  // lets a server that waits for them finish, so that the test ends either way
  EXPECT_TRUE(inTime) << "Run waited for slow clients";
  EXPECT_TRUE(stopped.get().ok());
  browser_.reset();
}

TEST_F(BrowserShellTest, IdleAndTricklingConnectionsAreClosedAtTheirLimits) {
  BrowserOptions options;
  options.limits.idle = std::chrono::milliseconds(200);
  options.limits.request = std::chrono::milliseconds(200);
  RunningBrowser limited(settings_, options);
  ASSERT_TRUE(limited.ok()) << limited.firstLine();
  {
    // Both still open on the client's side, the trickling one still sending.
    SlowClients slow(limited.port(), 1, 1);
    ASSERT_EQ(slow.Opened(), 2u);
    EXPECT_TRUE(closedByServer(slow.Idle()[0], std::chrono::seconds(5))) << "idle";
    EXPECT_TRUE(closedByServer(slow.Trickling()[0], std::chrono::seconds(5))) << "trickling";
  }
  EXPECT_TRUE(limited.Stop().ok());
}

// At the limit a newcomer makes room by closing the connection that has waited longest for a
// request: a browser sends its request at once, a client that holds a slot does not.
TEST_F(BrowserShellTest, AtTheLimitTheLongestWaitingConnectionMakesRoom) {
  BrowserOptions options;
  options.limits.idle = std::chrono::minutes(1);
  options.limits.request = std::chrono::minutes(1);
  options.limits.maxConnections = 4;
  RunningBrowser crowded(settings_, options);
  ASSERT_TRUE(crowded.ok()) << crowded.firstLine();
  {
    SlowClients older(crowded.port(), 2, 2);
    ASSERT_EQ(older.Opened(), 4u);
    SlowClients newcomer(crowded.port(), 0, 1);
    ASSERT_EQ(newcomer.Opened(), 1u);
    // The server orders the older four by when its workers took them up, which need not be the
    // order they connected in: one of them goes, never the newcomer.
    const std::vector<Sock> olderFds = {older.Idle()[0], older.Idle()[1], older.Trickling()[0],
                                        older.Trickling()[1]};
    // How many of the older four the server has closed, once at least `atLeast` are (5 s at most).
    auto closedAmongOlder = [&](std::size_t atLeast) {
      std::size_t closed = 0;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      do {
        closed = 0;
        for (Sock fd : olderFds)
          closed += closedByServer(fd, std::chrono::milliseconds(20)) ? 1u : 0u;
      } while (closed < atLeast && std::chrono::steady_clock::now() < deadline);
      return closed;
    };
    EXPECT_EQ(closedAmongOlder(1), 1u) << "one older connection makes room";
    EXPECT_FALSE(closedByServer(newcomer.Trickling()[0], std::chrono::milliseconds(100)))
        << "the newcomer";
    // A call from a fresh connection closes one more of the older ones and is answered.
    httplib::Client c("127.0.0.1", crowded.port());
    c.set_read_timeout(5, 0);
    auto res =
        c.Post("/bridge/Null", {{"X-Mirvale-Token", crowded.token()}}, "[]", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(closedAmongOlder(2), 2u) << "the next one makes room";
    EXPECT_FALSE(closedByServer(newcomer.Trickling()[0], std::chrono::milliseconds(100)))
        << "the newcomer";
  }

  // With every slot in a call, there is nothing to close: the newcomer is refused.
  std::vector<std::future<int>> calls;
  for (int i = 0; i < 4; ++i) {
    calls.push_back(std::async(std::launch::async, [&crowded] {
      httplib::Client c("127.0.0.1", crowded.port());
      c.set_read_timeout(60, 0);
      auto res =
          c.Post("/bridge/Slow", {{"X-Mirvale-Token", crowded.token()}}, "[]", "application/json");
      return res ? res->status : -1;
    }));
  }
  gate_.WaitEntered(4);
  {
    SlowClients fifth(crowded.port(), 0, 1);
    ASSERT_EQ(fifth.Opened(), 1u);
    EXPECT_TRUE(closedByServer(fifth.Trickling()[0], std::chrono::seconds(5)));
  }
  gate_.Open();
  for (auto& f : calls) EXPECT_EQ(f.get(), 200);
  EXPECT_TRUE(crowded.Stop().ok());
}

// Many more clients than slots, each trickling a request head that never ends and reconnecting
// as soon as it is closed, must not keep a browser out: every page load gets through. The
// request limit is longer than the test, so only making room frees slots. A browser opens a new
// connection when one closes under it; so does a load here, a few times at most: a server that
// refuses newcomers at the limit, or keeps them waiting, fails every attempt.
TEST_F(BrowserShellTest, TricklingClientsThatReconnectDoNotLockOutThePage) {
  BrowserOptions options;
  ASSERT_EQ(options.limits.maxConnections, 128u);
  options.limits.idle = std::chrono::minutes(2);
  options.limits.request = std::chrono::minutes(2);
  RunningBrowser attacked(settings_, options);
  ASSERT_TRUE(attacked.ok()) << attacked.firstLine();
  SlowClients attack(attacked.port(), 0, 200, std::chrono::milliseconds(20), true);
  ASSERT_EQ(attack.Opened(), 200u);
  // More tricklers than slots: the server is full once it has closed one of them.
  const auto full = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (attack.Reconnected() == 0 && std::chrono::steady_clock::now() < full) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GT(attack.Reconnected(), 0u) << "the server never had to make room";

  // A browser's page load: the document and its files over one kept-alive connection.
  auto load = [&attacked] {
    httplib::Client c("127.0.0.1", attacked.port());
    c.set_connection_timeout(30, 0);
    c.set_read_timeout(30, 0);
    c.set_keep_alive(true);
    for (const char* path : {"/", "/assets/app.js", "/assets/index.0a1b2c3d.css"}) {
      auto res = c.Get(path);
      if (!res || res->status != 200) return false;
    }
    return true;
  };
  constexpr int kAttempts = 5;
  for (int i = 0; i < 10; ++i) {
    bool loaded = false;
    for (int attempt = 0; !loaded && attempt < kAttempts; ++attempt) loaded = load();
    ASSERT_TRUE(loaded) << "page load " << i << " failed " << kAttempts << " times, "
                        << attack.Reconnected() << " reconnections";
  }
}

// The attack of a local program without the token: 140 connections that never send a byte, each
// opened again as soon as the server closes it, more than the server has slots. A connection of
// the page that has made an authorised call is never the one closed to make room: every call on
// it is answered, on that same kept-alive connection.
TEST_F(BrowserShellTest, IdleClientsWithoutTheTokenNeverCutThePagesConnectionOff) {
  BrowserOptions options;
  ASSERT_EQ(options.limits.maxConnections, 128u);
  RunningBrowser attacked(settings_, options);
  ASSERT_TRUE(attacked.ok()) << attacked.firstLine();
  const int port = attacked.port();

  const Sock page = connectLoopback(port);
  ASSERT_TRUE(test::valid(page));
  test::setTimeouts(page, 10);
  const std::string request =
      "POST /bridge/Echo HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
      std::string(kTokenHeader) + ": " + attacked.token() +
      "\r\nContent-Type: application/json\r\nContent-Length: 9\r\n\r\n"
      "[\"a\",\"b\"]";
  // One call on the page's connection: the status of its answer, read whole, or -1 when the
  // connection ended without one.
  auto call = [&]() {
    if (test::sendSome(page, request.data(), request.size()) != static_cast<long>(request.size())) {
      return -1;
    }
    std::string answer;
    char buf[4096];
    for (;;) {
      const std::size_t end = answer.find("\r\n\r\n");
      if (end != std::string::npos) {
        std::size_t length = 0;
        const std::size_t at = answer.find("Content-Length: ");
        if (at != std::string::npos && at < end) length = std::stoul(answer.substr(at + 16));
        if (answer.size() >= end + 4 + length) break;
      }
      const long n = test::recvSome(page, buf, sizeof buf);
      if (n <= 0) return -1;
      answer.append(buf, static_cast<std::size_t>(n));
    }
    int status = -1;
    std::sscanf(answer.c_str(), "HTTP/1.1 %d", &status);
    return status;
  };
  ASSERT_EQ(call(), 200);

  // The attacker: its connections, reopened when closed, until the page is done.
  std::atomic<bool> done{false};
  std::atomic<bool> opened{false};
  std::atomic<int> reopened{0};
  std::thread attacker([&] {
    std::vector<Sock> fds;
    auto open = [port] {
      const Sock fd = connectLoopback(port);
      if (test::valid(fd)) test::setNonBlocking(fd);
      return fd;
    };
    for (int i = 0; i < 140; ++i) fds.push_back(open());
    opened = true;
    for (int round = 0; !done && round < 100000; ++round) {
      for (Sock& fd : fds) {
        if (!test::valid(fd) || test::closedNow(fd)) {
          if (test::valid(fd)) test::closeSock(fd);
          fd = open();
          ++reopened;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (Sock fd : fds) {
      if (test::valid(fd)) test::closeSock(fd);
    }
  });

  // More connections than slots are open from here on: every slot is taken.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!opened && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  int answered = 0;
  for (int i = 0; i < 20; ++i) {
    // Idle between calls, as a page is, while the attacker's connections keep every slot taken.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (call() == 200) ++answered;
  }
  // The server has made room at least once: the attacker sees it on its next round.
  while (reopened == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  done = true;
  attacker.join();
  test::closeSock(page);
  EXPECT_EQ(answered, 20) << reopened << " attacker connections reopened";
  EXPECT_GT(reopened.load(), 0) << "the server never had to make room";
  EXPECT_TRUE(attacked.Stop().ok());
}

TEST_F(BrowserShellTest, ASlowCallDoesNotDelayOthers) {
  // More slow calls in flight than a default-sized pool has threads.
  constexpr int kSlow = 10;
  std::vector<std::future<int>> slow;
  for (int i = 0; i < kSlow; ++i) {
    slow.push_back(std::async(std::launch::async, [this] {
      auto c = client();
      c.set_read_timeout(60, 0);
      auto res = c.Post("/bridge/Slow", authorised(), "[]", "application/json");
      return res ? res->status : -1;
    }));
  }
  gate_.WaitEntered(kSlow);
  // Every slow call is still blocked here; a quick call must still be answered.
  auto res = call("Echo", R"(["a","b"])", authorised());
  ASSERT_TRUE(res) << "a quick call waited behind slow ones";
  EXPECT_EQ(res->status, 200);
  {
    std::lock_guard lock(gate_.mu);
    EXPECT_FALSE(gate_.open);
  }
  gate_.Open();
  for (auto& f : slow) EXPECT_EQ(f.get(), 200);
}

TEST_F(BrowserShellTest, StartupRunsOnceOnItsOwnThreadUntilTheShellStops) {
  ASSERT_TRUE(browser_->Stop().ok());
  std::lock_guard lock(startupMu_);
  EXPECT_EQ(startups_, 1);
  EXPECT_NE(startupThread_, std::this_thread::get_id());
  EXPECT_TRUE(startupEndedByStop_);
  browser_.reset();
}

TEST(BrowserShellPortTest, AFixedPortIsUsedAndABusyOneIsAnError) {
  WindowSettings settings;
  settings.files = kFiles;
  RunningBrowser first(settings);
  ASSERT_TRUE(first.ok());

  BrowserOptions options;
  options.port = first.port();
  options.out = nullptr;
  options.handleSignals = false;
  auto busy = NewBrowserShell(options);
  const base::Error err = busy->Run(settings);
  ASSERT_TRUE(err);
  EXPECT_THAT(err.message(), HasSubstr("127.0.0.1:" + std::to_string(first.port())));

  const int port = first.port();
  ASSERT_TRUE(first.Stop().ok());
  BrowserOptions fixed;
  fixed.port = port;
  RunningBrowser second(settings, fixed);
  ASSERT_TRUE(second.ok()) << second.firstLine();
  EXPECT_EQ(second.port(), port);
  EXPECT_TRUE(second.Stop().ok());
}

TEST(BrowserShellPortTest, AStopBeforeRunEndsItRightAfterStart) {
  WindowSettings settings;
  BrowserOptions options;
  options.out = nullptr;
  options.handleSignals = false;
  auto shell = NewBrowserShell(options);
  shell->Stop();
  EXPECT_TRUE(shell->Run(settings).ok());
  EXPECT_EQ(shell->Name(), "Browser");
}

}  // namespace
}  // namespace mirvale::shell
