// The libcurl wrapper against real servers on 127.0.0.1.
#include "internal/geocode/http_client.h"

#include <curl/curl.h>
#include <gtest/gtest.h>

#include "internal/base/quote.h"
#include "internal/geocode/servers_for_test.h"

namespace mirvale::geocode {
namespace {

using test::FakeServer;
using test::RawServer;
using test::Reply;
using test::ThrowawayCert;

// Both a parse failure from NewRequest and a transport failure from Do come back as the error, so
// tests check either through one call; by default the body limit is 1 << 20 = 1048576 bytes and
// the context has no deadline.
std::expected<HttpResponse, base::Error> get(const HttpClient& client, const std::string& url,
                                             size_t limit = 1 << 20,
                                             base::Context ctx = base::Context::Background()) {
  auto req = HttpClient::NewRequest(ctx, url);
  if (!req) return std::unexpected(req.error());
  return client.Do(*req, limit);
}

TEST(HttpClient, ReadsStatusHeadersAndBody) {
  FakeServer server;
  // onHeader strips blanks around each value, so " 5 " reads back as "5"; Header compares names
  // without regard to case, so "x-thing" finds "X-Thing".
  server.Script({Reply{201, "hello", {{"X-Thing", "a"}, {"Retry-After", " 5 "}}}});
  auto resp = get(HttpClient(), server.BaseURL());
  ASSERT_TRUE(resp.has_value()) << resp.error().message();
  EXPECT_EQ(resp->status, 201);
  EXPECT_EQ(resp->body, "hello");
  EXPECT_EQ(resp->Header("x-thing"), "a");
  EXPECT_EQ(resp->Header("RETRY-AFTER"), "5");
  EXPECT_EQ(resp->Header("Missing"), std::nullopt);
  EXPECT_FALSE(resp->bodyErr);
}

TEST(HttpClient, SendsOnlyTheRequestsOwnHeaders) {
  FakeServer server;
  server.Script({Reply{200, "ok", {}}});
  auto req = HttpClient::NewRequest(base::Context::Background(), server.BaseURL() + "?q=1");
  ASSERT_TRUE(req.has_value());
  req->SetHeader("User-Agent", "first");
  // SetHeader finds the existing entry whatever its case and replaces only the value, so one field
  // is sent, still spelled "User-Agent".
  req->SetHeader("user-agent", "test-agent/2");  // replaces, whatever the case
  ASSERT_TRUE(HttpClient().Do(*req, 100).has_value());

  // And without an Accept of the request's own, none at all (no "*/*" of libcurl's).
  auto bare = HttpClient::NewRequest(base::Context::Background(), server.BaseURL());
  ASSERT_TRUE(HttpClient().Do(*bare, 100).has_value());

  auto seen = server.Requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/search?q=1");
  std::vector<std::string> names;
  for (const auto& [k, v] : seen[0].headers) {
    // These are the server's own connection entries, not request headers; without them, what is
    // left must be exactly what was sent.
    if (k == "REMOTE_ADDR" || k == "REMOTE_PORT" || k == "LOCAL_ADDR" || k == "LOCAL_PORT")
      continue;
    names.push_back(k + ": " + v);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Host: 127.0.0.1:" + server.Origin().substr(17),
                                             "User-Agent: test-agent/2"}));
  EXPECT_FALSE(seen[1].headers.count("Accept"));
  EXPECT_FALSE(seen[1].headers.count("User-Agent"));
}

TEST(HttpClient, ReadsAtMostTheBodyLimitWithoutError) {
  FakeServer server;
  // 3 << 20 is 3 MiB. The limits cover nothing, one byte, part of the body, exactly all of it and
  // one byte more than all of it.
  const std::string big(3 << 20, 'b');
  server.Script({Reply{200, big, {}}});
  for (size_t limit : {size_t{0}, size_t{1}, size_t{1} << 20, big.size(), big.size() + 1}) {
    auto resp = get(HttpClient(), server.BaseURL(), limit);
    ASSERT_TRUE(resp.has_value()) << "limit " << limit << ": " << resp.error().message();
    EXPECT_EQ(resp->status, 200);
    // Once a chunk overflows the room left, onBody keeps only what fits and stops the transfer; Do
    // does not count that stop as a failure, so bodyErr stays empty.
    EXPECT_EQ(resp->body.size(), std::min(limit, big.size())) << "limit " << limit;
    EXPECT_FALSE(resp->bodyErr) << "limit " << limit << ": " << resp->bodyErr.message();
  }
}

// /r/<n> redirects to /r/<n+1> until n reaches `chain`, which answers 200.
void serveRedirectChain(FakeServer& server, int chain, int status = 302) {
  server.SetHandler([chain, status](const httplib::Request& req, httplib::Response& res) {
    // Any path outside /r/ counts as step 0, and a step below `chain` answers with a redirect.
    int n = req.path.starts_with("/r/") ? std::stoi(req.path.substr(3)) : 0;
    if (n < chain) {
      res.status = status;
      // Relative references and absolute paths alike.
      res.set_header("Location", n % 2 ? "/r/" + std::to_string(n + 1) : std::to_string(n + 1));
      return;
    }
    res.set_content("end of chain", "text/plain");
  });
}

TEST(HttpClient, FollowsNineRedirectsAndStopsAtTheTenth) {
  for (int status : {301, 302, 303, 307, 308}) {
    FakeServer server;
    // A chain of 9 means requests /r/0 to /r/9: ten requests, nine redirects, and the counter
    // never reaches kMaxRedirects.
    serveRedirectChain(server, 9, status);
    auto ok = get(HttpClient(), server.Origin() + "/r/0");
    ASSERT_TRUE(ok.has_value()) << status << ": " << ok.error().message();
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "end of chain");
    EXPECT_EQ(server.Requests().size(), 10u);
  }

  FakeServer server;
  // At the tenth redirect the counter reaches 10 and Do fails. The error names /r/10, the address
  // it would have gone to, which is never requested, so the server sees ten requests.
  serveRedirectChain(server, 10);
  auto stopped = get(HttpClient(), server.Origin() + "/r/0");
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error().message(),
            "Get \"" + server.Origin() + "/r/10\": stopped after 10 redirects");
  EXPECT_EQ(server.Requests().size(), 10u);
}

TEST(HttpClient, RedirectLoopEndsWithTheTransportFailure) {
  FakeServer server;
  // The Location points back at the same address, so only the redirect count ends the loop, again
  // after ten requests.
  server.Script({Reply{302, "", {{"Location", "/search"}}}});
  auto resp = get(HttpClient(), server.BaseURL());
  ASSERT_FALSE(resp.has_value());
  EXPECT_EQ(resp.error().message(), "Get \"" + server.BaseURL() + "\": stopped after 10 redirects");
  EXPECT_EQ(server.Requests().size(), 10u);
}

TEST(HttpClient, OtherRedirectsAreAnswersOfTheirOwn) {
  // A 302 without a Location has nowhere to go, and 300 and 304 are not followed whatever their
  // Location says, so each answer comes back as it is.
  static const Reply cases[] = {
      {302, "no location", {}},
      {300, "choices", {{"Location", "/elsewhere"}}},
      {304, "", {{"Location", "/elsewhere"}}},
  };
  for (const auto& c : cases) {
    FakeServer server;
    server.Script({c});
    auto resp = get(HttpClient(), server.BaseURL());
    ASSERT_TRUE(resp.has_value()) << c.status << ": " << resp.error().message();
    EXPECT_EQ(resp->status, c.status);
    EXPECT_EQ(server.Requests().size(), 1u) << c.status;
  }
}

TEST(HttpClient, RedirectWithABlankLocationIsAnAnswerOfItsOwn) {
  for (int status : {301, 302, 303, 307, 308}) {
    // Each value must count as blank once Do trims it, the vertical tab included.
    for (const char* location : {"", " \t ", "\v"}) {
      const std::string label = std::to_string(status) + " Location " + base::Quote(location);
      // The raw server writes the bytes exactly, so the Location line can carry these blanks
      // unchanged; a single connection shows no second request was made.
      RawServer server("HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation:" + location +
                       "\r\nContent-Length: 5\r\nConnection: close\r\n\r\nmoved");
      auto resp = get(HttpClient(), server.BaseURL());
      ASSERT_TRUE(resp.has_value()) << label << ": " << resp.error().message();
      EXPECT_EQ(resp->status, status) << label;
      EXPECT_EQ(resp->body, "moved") << label;
      EXPECT_EQ(server.Connections(), 1) << label;
    }
  }
}

TEST(HttpClient, TransportFailuresNameTheAddressWithoutItsSecrets) {
  // A port that was free a moment ago: nothing listens there.
  std::string base;
  {
    FakeServer gone;
    base = gone.BaseURL();
  }
  const std::string url = base.substr(0, 7) + "user:senha@" + base.substr(7) + "?key=segredo&q=x";
  auto resp = get(HttpClient(), url);
  ASSERT_FALSE(resp.has_value());
  // In the expected address the user information is dropped and each query value is emptied,
  // leaving "?key=&q=".
  const std::string prefix = "Get \"" + base + "?key=&q=\": ";
  EXPECT_EQ(resp.error().message().rfind(prefix, 0), 0u) << resp.error().message();
  EXPECT_GT(resp.error().message().size(), prefix.size());
  const auto* kind = resp.error().As<CurlErrorKind>();
  ASSERT_NE(kind, nullptr);
  // Nothing listens on the freed port, so libcurl cannot connect; NoAnswer counts this code as no
  // answer.
  EXPECT_EQ(kind->code, CURLE_COULDNT_CONNECT);

  // NewRequest only parses, so an ftp address passes it; Do then refuses it because the handle
  // allows only http and https, and the error carries the "Get" prefix.
  auto scheme = get(HttpClient(), "ftp://127.0.0.1/x");
  ASSERT_FALSE(scheme.has_value());
  EXPECT_EQ(scheme.error().message().rfind("Get \"ftp://127.0.0.1/x\": ", 0), 0u);

  // A password in the address never reaches the error's text.
  const std::string withUser =
      "http://ana:s3cr3t@" + base.substr(std::string("http://").size()) + "?key=segredo&q=x";
  auto secret = get(HttpClient(), withUser);
  ASSERT_FALSE(secret.has_value());
  EXPECT_EQ(secret.error().message().rfind(prefix, 0), 0u) << secret.error().message();
  EXPECT_EQ(secret.error().message().find("s3cr3t"), std::string::npos);
}

TEST(HttpClient, RejectsHeadersThatWouldSplitTheRequest) {
  FakeServer server;
  auto req = HttpClient::NewRequest(base::Context::Background(), server.BaseURL());
  // validHeaderValue refuses CR and LF before any handle is made, so no request reaches the server
  // at all.
  req->SetHeader("User-Agent", "x\r\nX-Injected: 1");
  auto resp = HttpClient().Do(*req, 100);
  ASSERT_FALSE(resp.has_value());
  EXPECT_EQ(resp.error().message(),
            "Get \"" + server.BaseURL() + "\": invalid header field for \"User-Agent\"");
  EXPECT_TRUE(server.Requests().empty());
}

TEST(HttpClient, NewRequestRejectsAddressesThatAreNotURLs) {
  for (std::string url : {std::string("not a url"), std::string("http://"), std::string("://x"),
                          std::string("http://x/\0", 10)}) {
    auto req = HttpClient::NewRequest(base::Context::Background(), url);
    ASSERT_FALSE(req.has_value()) << url;
    EXPECT_EQ(req.error().message().rfind("parse \"", 0), 0u) << req.error().message();
  }
}

TEST(HttpClient, BodyCutShortIsABodyErrorAfterTheHead) {
  // The head is complete but only 10 of the promised 100 body bytes arrive, so Do returns the
  // answer with a body error rather than failing.
  RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nRetry-After: 3\r\n\r\n0123456789");
  auto resp = get(HttpClient(), server.BaseURL());
  ASSERT_TRUE(resp.has_value()) << resp.error().message();
  EXPECT_EQ(resp->status, 200);
  EXPECT_EQ(resp->body, "0123456789");
  EXPECT_EQ(resp->Header("Retry-After"), "3");
  ASSERT_TRUE(resp->bodyErr);
  ASSERT_NE(resp->bodyErr.As<CurlErrorKind>(), nullptr);
  EXPECT_EQ(resp->bodyErr.As<CurlErrorKind>()->code, CURLE_PARTIAL_FILE);
}

TEST(HttpClient, PerRequestDeadlineEndsATransferInFlight) {
  RawServer silent;
  // The silent server never answers. Between polls runTransfer sees the context end, and Do puts
  // the context's error ahead of libcurl's abort code.
  auto ctx =
      base::Context::WithTimeout(base::Context::Background(), std::chrono::milliseconds(100));
  auto resp = get(HttpClient(), silent.BaseURL(), 100, ctx);
  ASSERT_FALSE(resp.has_value());
  EXPECT_EQ(resp.error().message(), "Get \"" + silent.BaseURL() + "\": context deadline exceeded");
  EXPECT_TRUE(resp.error().Is(base::kDeadlineExceeded));
}

TEST(HttpClient, TLSIsVerifiedAgainstTheTrustedCertificates) {
  ThrowawayCert cert;
  FakeServer server(std::make_unique<httplib::SSLServer>(cert.cert(), cert.key()), "https");
  server.Script({Reply{200, "secret", {}}});

  // The throwaway certificate is trusted only through caFile; the default client checks against
  // the system store and refuses it.
  auto trusted = get(HttpClient(HttpClient::Options{cert.pemPath()}), server.BaseURL());
  ASSERT_TRUE(trusted.has_value()) << trusted.error().message();
  EXPECT_EQ(trusted->body, "secret");

  auto untrusted = get(HttpClient(), server.BaseURL());
  ASSERT_FALSE(untrusted.has_value());
  EXPECT_EQ(untrusted.error().message().rfind("Get \"" + server.BaseURL() + "\": ", 0), 0u)
      << untrusted.error().message();
  ASSERT_NE(untrusted.error().As<CurlErrorKind>(), nullptr);
  EXPECT_EQ(untrusted.error().As<CurlErrorKind>()->code, CURLE_PEER_FAILED_VERIFICATION)
      << untrusted.error().message();
  // Only the trusted call reaches the server as a request; the refused handshake sends none.
  EXPECT_EQ(server.Requests().size(), 1u);
}

}  // namespace
}  // namespace mirvale::geocode
