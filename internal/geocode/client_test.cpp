// NominatimClient against a real HTTP server on 127.0.0.1. Waits between attempts go through a
// recording clock and are asserted as recorded; deadlines that libcurl keeps run in short real
// time.
#include "internal/geocode/nominatim_client.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <ctime>

#include "internal/base/recording_clock_for_test.h"
#include "internal/geocode/nominatim_internal.h"
#include "internal/geocode/pacer.h"
#include "internal/geocode/servers_for_test.h"

namespace mirvale::geocode {
namespace {

using namespace std::chrono_literals;
using test::FakeServer;
using test::RawServer;
using base::test::RecordingClock;
using test::Reply;
using SteadyClock = std::chrono::steady_clock;

constexpr std::string_view kSaoPaulo = R"([{"lat":"-23.5506507","lon":"-46.6333824"}])";

// A client of `baseURL` whose waits are short enough for tests, measured in `time` (absent: real
// time).
NominatimClient fastClient(const std::string& baseURL,
                           std::shared_ptr<const base::Clock> time = nullptr) {
  NominatimClient c;
  c.BaseURL = baseURL;
  c.Timeout = 2s;
  c.Backoff = {10ms, 20ms};
  c.MinInterval = -1ns;
  c.Time = std::move(time);
  return c;
}

class GeocodeTest : public ::testing::Test {
 protected:
  std::expected<Coordinates, base::Error> geocode(std::vector<Reply> script,
                                                  std::string_view city = "SAO PAULO",
                                                  std::string_view uf = "SP") {
    server_.Script(std::move(script));
    return client_.Geocode(base::Context::Background(), city, uf);
  }
  size_t requests() const { return server_.Requests().size(); }

  FakeServer server_;
  std::shared_ptr<RecordingClock> clock_ = std::make_shared<RecordingClock>();
  NominatimClient client_ = fastClient(server_.BaseURL(), clock_);
};

TEST(NominatimDefaults, NewClientAndZeroFieldsTakeTheSameDefaults) {
  auto made = NewNominatimClient();
  EXPECT_EQ(made->BaseURL, "https://nominatim.openstreetmap.org/search");
  EXPECT_EQ(made->UserAgent, "mirvale/1.0");
  EXPECT_NE(made->HTTPClient, nullptr);
  EXPECT_EQ(made->Timeout, 10s);
  EXPECT_EQ(made->MaxAttempts, 3);
  EXPECT_EQ(made->Backoff, (std::vector<Duration>{1s, 2s, 4s}));
  EXPECT_EQ(made->MinInterval, 1s);
  EXPECT_NE(NewNominatimClient()->HTTPClient, made->HTTPClient);  // each its own

  NominatimClient zero;
  NominatimClient negative;
  negative.Timeout = -5s;
  negative.MaxAttempts = -1;
  for (const NominatimClient* c : {&zero, &negative}) {
    NominatimClient s = withDefaults(*c);
    EXPECT_EQ(s.BaseURL, made->BaseURL);
    EXPECT_EQ(s.UserAgent, made->UserAgent);
    EXPECT_NE(s.HTTPClient, nullptr);
    EXPECT_EQ(s.Timeout, made->Timeout);
    EXPECT_EQ(s.MaxAttempts, made->MaxAttempts);
    EXPECT_EQ(s.Backoff, made->Backoff);
    EXPECT_EQ(s.MinInterval, made->MinInterval);
    EXPECT_EQ(s.Time, base::RealClock());
    EXPECT_EQ(s.Pacing, Pacer::Shared());
  }
  EXPECT_EQ(zero.BaseURL, "");  // the stored client is never changed
  EXPECT_EQ(zero.HTTPClient, nullptr);
}

TEST(NominatimDefaults, CloneKeepsFieldsThatAreSet) {
  NominatimClient c;
  c.BaseURL = "http://x/s";
  c.UserAgent = "ua";
  c.HTTPClient = std::make_shared<HttpClient>();
  c.Timeout = 3ms;
  c.MaxAttempts = 7;
  c.Backoff = {0s, -1s};
  c.MinInterval = -1s;  // spacing off stays off
  c.Time = std::make_shared<RecordingClock>();
  c.Pacing = std::make_shared<Pacer>(c.Time);
  NominatimClient s = withDefaults(c);
  EXPECT_EQ(s.BaseURL, c.BaseURL);
  EXPECT_EQ(s.UserAgent, c.UserAgent);
  EXPECT_EQ(s.HTTPClient, c.HTTPClient);
  EXPECT_EQ(s.Timeout, c.Timeout);
  EXPECT_EQ(s.MaxAttempts, 7);
  EXPECT_EQ(s.Backoff, c.Backoff);
  EXPECT_EQ(s.MinInterval, -1s);
  EXPECT_EQ(s.Time, c.Time);
  EXPECT_EQ(s.Pacing, c.Pacing);
}

TEST(NominatimBackoff, EntryForEachAttemptThenTheLast) {
  NominatimClient c;
  c.Backoff = {1ms, 2ms, 4ms};
  static const struct {
    int attempt;
    Duration want;
  } cases[] = {{2, 1ms}, {3, 2ms}, {4, 4ms}, {5, 4ms}, {50, 4ms}};
  for (const auto& k : cases) {
    EXPECT_EQ(backoffFor(c, k.attempt), k.want) << "attempt " << k.attempt;
  }
  EXPECT_EQ(backoffFor(withDefaults(NominatimClient()), 2), 1s);
  EXPECT_EQ(backoffFor(withDefaults(NominatimClient()), 3), 2s);
}

TEST(NominatimRetryable, DecidesByKindAndSentinelAnywhereInTheChain) {
  auto wrap = [](const base::Error& e) { return base::Error::Wrap("outer", e); };
  static const base::Error transport = base::Error::New("Get \"x\": connection refused");
  const struct {
    base::Error err;
    bool want;
  } cases[] = {
      {newRetryableError(503, ""), true},
      {wrap(newRetryableError(429, "slow down")), true},
      {ErrClientStatus, false},
      {wrap(ErrInvalidResponse), false},
      {ErrNotFound, false},
      {wrap(ErrNotFound), false},
      {transport, true},
      {base::Error::Wrap("Get \"x\"", base::kDeadlineExceeded), true},
      {base::Error(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isRetryable(c.err), c.want) << c.err.message();
}

TEST_F(GeocodeTest, SendsTheQueryAndItsHeaders) {
  static const struct {
    std::string city, uf, target;
  } cases[] = {
      {"SAO PAULO", "SP", "/search?format=json&q=SAO+PAULO+SP&limit=1"},
      {"ALTA FLORESTA D'OESTE", "RO", "/search?format=json&q=ALTA+FLORESTA+D%27OESTE+RO&limit=1"},
      {"S\xC3\xA3o Paulo", "SP", "/search?format=json&q=S%C3%A3o+Paulo+SP&limit=1"},
  };
  client_.UserAgent = "mirvale-test/9";
  for (const auto& c : cases) {
    auto got = geocode({Reply{200, std::string(kSaoPaulo), {}}}, c.city, c.uf);
    ASSERT_TRUE(got.has_value()) << got.error().message();
    const auto seen = server_.Requests().back();
    EXPECT_EQ(seen.target, c.target);
    std::vector<std::string> headers;
    for (const auto& [k, v] : seen.headers) {
      if (k.starts_with("REMOTE_") || k.starts_with("LOCAL_") || k == "Host") continue;
      headers.push_back(k + ": " + v);
    }
    EXPECT_EQ(headers,
              (std::vector<std::string>{"Accept: application/json", "User-Agent: mirvale-test/9"}));
  }
  // The default User-Agent.
  client_.UserAgent.clear();
  ASSERT_TRUE(geocode({Reply{200, std::string(kSaoPaulo), {}}}).has_value());
  const auto last = server_.Requests().back();
  EXPECT_EQ(last.headers.find("User-Agent")->second, "mirvale/1.0");
}

TEST_F(GeocodeTest, AnswersOfOneAttempt) {
  const std::string body500 = [] {
    std::string s;
    for (int i = 0; i < 500; ++i) s += static_cast<char>('a' + i % 26);
    return s;
  }();
  const struct {
    Reply reply;
    std::optional<Coordinates> want;
    const base::Error* sentinel;
    std::string text;  // the whole error text, or empty to check only the sentinel
  } cases[] = {
      {{200, R"([{"lat":"-23.5506507","lon":"-46.6333824"}])", {}},
       Coordinates{-23.5506507, -46.6333824},
       nullptr,
       ""},
      {{200, R"([{"lat":"1.5","lon":"2.5"},{"lat":"3","lon":"4"}])", {}},
       Coordinates{1.5, 2.5},
       nullptr,
       ""},
      {{200, R"([{"lat":"  -8.05 ","lon":" -34.9"}])", {}}, Coordinates{-8.05, -34.9}, nullptr, ""},
      {{200, "[]", {}}, std::nullopt, &ErrNotFound, "geocode: localizacao nao encontrada"},
      {{200, "null", {}}, std::nullopt, &ErrNotFound, "geocode: localizacao nao encontrada"},
      {{200, R"([{"lat":-8.05,"lon":"-34.9"}])", {}}, std::nullopt, &ErrInvalidResponse, ""},
      {{200, "<html></html>", {}}, std::nullopt, &ErrInvalidResponse, ""},
      {{200, R"([{"lat":"x","lon":"1"}])", {}},
       std::nullopt,
       &ErrInvalidResponse,
       "geocode: resposta invalida do servico: lat invalida: parsing \"x\": invalid syntax"},
      {{204, "", {}},
       std::nullopt,
       &ErrInvalidResponse,
       "geocode: resposta invalida do servico: status inesperado 204"},
      {{304, "", {{"Retry-After", "1"}}},
       std::nullopt,
       &ErrInvalidResponse,
       "geocode: resposta invalida do servico: redirecionamento nao suportado (status 304)"},
      {{404, body500, {{"Retry-After", "1"}}},
       std::nullopt,
       &ErrClientStatus,
       "geocode: erro do cliente HTTP: status 404: " + body500.substr(0, 200) + "..."},
      {{404, body500.substr(0, 200), {}},
       std::nullopt,
       &ErrClientStatus,
       "geocode: erro do cliente HTTP: status 404: " + body500.substr(0, 200)},
      {{404, body500.substr(0, 201), {}},
       std::nullopt,
       &ErrClientStatus,
       "geocode: erro do cliente HTTP: status 404: " + body500.substr(0, 200) + "..."},
      {{400, "", {}},
       std::nullopt,
       &ErrClientStatus,
       "geocode: erro do cliente HTTP: status 400: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("status " + std::to_string(c.reply.status) + " body " +
                 c.reply.body.substr(0, 40));
    const size_t before = requests();
    auto got = geocode({c.reply});
    EXPECT_EQ(requests() - before, 1u);  // never retried
    if (c.want) {
      ASSERT_TRUE(got.has_value()) << got.error().message();
      EXPECT_EQ(got->lat, c.want->lat);
      EXPECT_EQ(got->lon, c.want->lon);
      continue;
    }
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(got.error().Is(*c.sentinel)) << got.error().message();
    if (!c.text.empty()) {
      EXPECT_EQ(got.error().message(), c.text);
    }
  }
}

TEST_F(GeocodeTest, NotFoundIsTheSentinelItself) {
  auto got = geocode({Reply{200, "[]", {}}});
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().SameAs(ErrNotFound));
}

TEST_F(GeocodeTest, BodyOverOneMebibyteIsCutAndFailsToDecode) {
  // Valid JSON if read whole; the cut at 1 MiB breaks it.
  const std::string body =
      R"([{"lat":"1","lon":"2","pad":")" + std::string(kMaxBodyBytes, 'p') + R"("}])";
  auto got = geocode({Reply{200, body, {}}});
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().Is(ErrInvalidResponse)) << got.error().message();
  EXPECT_EQ(requests(), 1u);
  // The same answer within the limit decodes.
  auto fits = geocode(
      {Reply{200,
             R"([{"lat":"1","lon":"2","pad":")" + std::string(kMaxBodyBytes - 40, 'p') + R"("}])",
             {}}});
  EXPECT_TRUE(fits.has_value());
}

TEST_F(GeocodeTest, ThreeUnavailableAnswersWaitPerBackoffThenGiveUp) {
  client_.Backoff = {40ms, 80ms};
  auto got = geocode({Reply{503, "first", {}}, Reply{503, "second", {}}, Reply{503, "third", {}}});
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "geocode: servico indisponivel: resposta HTTP 503: third");
  EXPECT_TRUE(got.error().Is(ErrServiceUnavailable));
  // The last failure is text only, not part of the chain.
  EXPECT_EQ(got.error().As<RetryableError>(), nullptr);
  EXPECT_TRUE(got.error().cause().SameAs(ErrServiceUnavailable));
  EXPECT_EQ(requests(), 3u);
  EXPECT_EQ(clock_->Waits(), (std::vector<Duration>{40ms, 80ms}));
}

TEST_F(GeocodeTest, RetryableStatusesWithAndWithoutBody) {
  static const struct {
    int status;
    std::string body;
    std::string text;
  } cases[] = {
      {500, "", "geocode: servico indisponivel: resposta HTTP 500"},
      {429, "slow", "geocode: servico indisponivel: resposta HTTP 429: slow"},
      {599, std::string(201, 'z'),
       "geocode: servico indisponivel: resposta HTTP 599: " + std::string(200, 'z') + "..."},
  };
  client_.MaxAttempts = 1;  // one answer, no wait
  for (const auto& c : cases) {
    const size_t before = requests();
    auto got = geocode({Reply{c.status, c.body, {}}});
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), c.text);
    EXPECT_EQ(requests() - before, 1u);
  }
}

TEST_F(GeocodeTest, RecoversWhenALaterAttemptSucceeds) {
  auto got = geocode(
      {Reply{429, "", {}}, Reply{502, "", {}}, Reply{200, "[{\"lat\":\"5\",\"lon\":\"6\"}]", {}}});
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_EQ(got->lat, 5);
  EXPECT_EQ(got->lon, 6);
  EXPECT_EQ(requests(), 3u);
}

TEST_F(GeocodeTest, AttemptReturnsTheRetryAfterWaitOnlyFor429And5xx) {
  const auto now = clock_->WallNow();
  const std::string inTenSeconds = [&] {
    auto t = std::chrono::floor<std::chrono::seconds>(now) + 10s;
    std::time_t tt = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    gmtime_r(&tt, &tm);
    char buf[64];
    std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
    return std::string(buf);
  }();
  const struct {
    int status;
    std::string retryAfter;
    Duration least, most;
  } cases[] = {
      {429, "5", 5s, 5s},
      {503, "120", 120s, 120s},
      {429, inTenSeconds, 10s, 10s},
      {429, "0", 0s, 0s},
      {429, "-3", 0s, 0s},
      {429, "Sun, 06 Nov 1994 08:49:37 GMT", 0s, 0s},
      {503, "later, please", 0s, 0s},
      {404, "5", 0s, 0s},
      {304, "5", 0s, 0s},
      {200, "5", 0s, 0s},
  };
  const NominatimClient settings = withDefaults(client_);
  const std::string url = buildURL(settings.BaseURL, "X", "SP");
  for (const auto& c : cases) {
    server_.Script(
        {Reply{c.status, "[{\"lat\":\"1\",\"lon\":\"2\"}]", {{"Retry-After", c.retryAfter}}}});
    auto r = doAttempt(settings, base::Context::Background(), url);
    EXPECT_GE(r.nextWait, c.least) << c.status << " " << c.retryAfter;
    EXPECT_LE(r.nextWait, c.most) << c.status << " " << c.retryAfter;
  }
}

TEST_F(GeocodeTest, RetryAfterReplacesTheBackoffForOneWait) {
  client_.Backoff = {5ms};
  auto got =
      geocode({Reply{429, "", {{"Retry-After", "1"}}}, Reply{200, std::string(kSaoPaulo), {}}});
  ASSERT_TRUE(got.has_value()) << got.error().message();
  EXPECT_DOUBLE_EQ(got->lat, -23.5506507);
  EXPECT_EQ(requests(), 2u);
  EXPECT_EQ(clock_->Waits(), (std::vector<Duration>{1s}));
}

TEST_F(GeocodeTest, UnusableRetryAfterFallsBackToTheBackoff) {
  client_.Backoff = {30ms};
  for (std::string value : {"0", "-3", "Sun, 06 Nov 1994 08:49:37 GMT", "junk"}) {
    const size_t before = requests();
    clock_ = std::make_shared<RecordingClock>();
    client_.Time = clock_;
    auto got =
        geocode({Reply{429, "", {{"Retry-After", value}}}, Reply{200, std::string(kSaoPaulo), {}}});
    ASSERT_TRUE(got.has_value()) << value << ": " << got.error().message();
    ASSERT_EQ(requests() - before, 2u);
    EXPECT_EQ(clock_->Waits(), (std::vector<Duration>{30ms})) << value;
  }
}

TEST_F(GeocodeTest, BlankCityOrUFMakesNoRequest) {
  for (auto [city, uf] : {std::pair{"", "SP"}, std::pair{"SAO PAULO", " "}, std::pair{" \t", "SP"},
                          std::pair{"Recife", "\xC2\xA0"}}) {
    auto got = geocode({Reply{200, std::string(kSaoPaulo), {}}}, city, uf);
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().message(), "geocode: cidade e UF sao obrigatorios");
    EXPECT_FALSE(got.error().cause());
  }
  EXPECT_EQ(requests(), 0u);
}

TEST_F(GeocodeTest, EndedContextMakesNoRequest) {
  auto canceled = base::Context::WithCancel(base::Context::Background());
  canceled.Cancel();
  auto got = client_.Geocode(canceled, "SAO PAULO", "SP");
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().SameAs(base::kCanceled));

  auto expired = base::Context::WithTimeout(base::Context::Background(), -1s);
  got = client_.Geocode(expired, "SAO PAULO", "SP");
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().SameAs(base::kDeadlineExceeded));
  EXPECT_EQ(requests(), 0u);
}

TEST_F(GeocodeTest, RedirectLoopIsARetriedTransportFailure) {
  client_.MaxAttempts = 2;
  server_.Script({Reply{302, "", {{"Location", "/loop"}}}});
  auto got = client_.Geocode(base::Context::Background(), "SAO PAULO", "SP");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "geocode: servico indisponivel: Get \"" + server_.Origin() +
                                       "/loop\": stopped after 10 redirects");
  EXPECT_EQ(requests(), 20u);
}

TEST_F(GeocodeTest, RedirectWithABlankLocationIsAnInvalidAnswerNotRetried) {
  for (int status : {301, 302, 303, 307, 308}) {
    for (const char* location : {"", "   "}) {
      RawServer moved("HTTP/1.1 " + std::to_string(status) + " Moved\r\nLocation:" + location +
                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      client_.BaseURL = moved.BaseURL();
      auto got = client_.Geocode(base::Context::Background(), "SAO PAULO", "SP");
      const std::string label = std::to_string(status) + " Location \"" + location + "\"";
      ASSERT_FALSE(got.has_value()) << label;
      EXPECT_EQ(got.error().message(),
                "geocode: resposta invalida do servico: redirecionamento nao suportado (status " +
                    std::to_string(status) + ")")
          << label;
      EXPECT_TRUE(got.error().Is(ErrInvalidResponse)) << label;
      EXPECT_EQ(moved.Connections(), 1) << label;
    }
  }
}

TEST_F(GeocodeTest, BodyCutShortIsARetriedReadFailure) {
  RawServer cut("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n[{\"lat\":");
  client_.BaseURL = cut.BaseURL();
  client_.MaxAttempts = 2;
  auto got = client_.Geocode(base::Context::Background(), "SAO PAULO", "SP");
  ASSERT_FALSE(got.has_value());
  const std::string prefix = "geocode: servico indisponivel: lendo corpo: ";
  EXPECT_EQ(got.error().message().rfind(prefix, 0), 0u) << got.error().message();
}

TEST_F(GeocodeTest, BadBaseURLIsARetriedRequestBuildingFailure) {
  client_.BaseURL = "no scheme here";
  client_.MaxAttempts = 2;
  auto got = client_.Geocode(base::Context::Background(), "SAO PAULO", "SP");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(
      got.error().message().rfind(
          "geocode: servico indisponivel: construindo requisicao: parse \"no scheme here?", 0),
      0u)
      << got.error().message();
}

// A loopback address nothing listens on: every connection is refused at once.
std::string refusedBaseURL() {
  RawServer gone;
  return gone.BaseURL();  // closed when `gone` ends
}

TEST_F(GeocodeTest, OnlyACallNoAttemptOfWhichWasAnsweredIsUnreachable) {
  const std::string refused = refusedBaseURL();
  RawServer cut("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n[{\"lat\":");
  static const std::string kHint =
      " (sem resposta do geocodificador; para trabalhar sem rede: MIRVALE_GEOCODER=builtin)";
  const struct {
    const char* what;
    std::string baseURL;
    std::vector<Reply> script;
    bool unreachable;
  } cases[] = {
      {"connection refused", refused, {}, true},
      {"503 every time", server_.BaseURL(), {Reply{503, "", {}}, Reply{503, "", {}}}, false},
      {"redirect loop", server_.BaseURL(), {Reply{302, "", {{"Location", "/loop"}}}}, false},
      {"body cut short", cut.BaseURL(), {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    client_.MaxAttempts = 2;
    client_.BaseURL = c.baseURL;
    server_.Script(c.script);
    auto got = client_.Geocode(base::Context::Background(), "SAO PAULO", "SP");
    ASSERT_FALSE(got.has_value());
    EXPECT_TRUE(got.error().Is(ErrServiceUnavailable)) << got.error().message();
    EXPECT_EQ(got.error().As<UnreachableKind>() != nullptr, c.unreachable);
    EXPECT_EQ(got.error().message().ends_with(kHint), c.unreachable) << got.error().message();
  }
}

class SilentServerTest : public ::testing::Test {
 protected:
  RawServer silent_;  // takes connections and never answers
  // The attempts' deadlines are libcurl's, in real time; the waits between them are recorded.
  std::shared_ptr<RecordingClock> clock_ = std::make_shared<RecordingClock>();
  NominatimClient client_ = fastClient(silent_.BaseURL(), clock_);
  std::string transportText() const {
    // The address as errors show it: the query's names, never its values.
    return "Get \"" + silent_.BaseURL() + "?format=&q=&limit=\": context deadline exceeded";
  }
};

TEST_F(SilentServerTest, EachAttemptEndsAtItsOwnDeadline) {
  client_.Timeout = 100ms;
  client_.MaxAttempts = 2;
  auto got = client_.Geocode(base::Context::Background(), "SAO PAULO", "SP");
  ASSERT_FALSE(got.has_value());
  // No attempt got an answer: the way to work offline is named, and callers can tell.
  EXPECT_EQ(got.error().message(), "geocode: servico indisponivel: " + transportText() +
                                       " (sem resposta do geocodificador; para trabalhar sem "
                                       "rede: MIRVALE_GEOCODER=builtin)");
  EXPECT_TRUE(got.error().Is(ErrServiceUnavailable));
  EXPECT_NE(got.error().As<UnreachableKind>(), nullptr);
}

TEST_F(SilentServerTest, CallersDeadlineEndsTheLastAttempt) {
  client_.Timeout = 30s;
  client_.MaxAttempts = 1;
  const auto start = SteadyClock::now();
  auto ctx = base::Context::WithTimeout(base::Context::Background(), 200ms);
  auto got = client_.Geocode(ctx, "SAO PAULO", "SP");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "geocode: servico indisponivel: " + transportText());
  EXPECT_LT(SteadyClock::now() - start, 15s);  // far below the attempt's own 30 s
}

TEST_F(SilentServerTest, CallersDeadlineInAnEarlierAttemptEndsTheCall) {
  client_.Timeout = 30s;
  client_.MaxAttempts = 3;
  auto ctx = base::Context::WithTimeout(base::Context::Background(), 200ms);
  auto got = client_.Geocode(ctx, "SAO PAULO", "SP");
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().SameAs(base::kDeadlineExceeded)) << got.error().message();
}

TEST_F(SilentServerTest, CallersDeadlineDuringAWaitGivesTheContextErrorAlone) {
  client_.Timeout = 50ms;
  client_.Backoff = {30s};
  const auto start = SteadyClock::now();
  auto ctx = base::Context::WithTimeout(base::Context::Background(), 300ms);
  auto got = client_.Geocode(ctx, "SAO PAULO", "SP");
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().message(), "context deadline exceeded");
  EXPECT_TRUE(got.error().SameAs(base::kDeadlineExceeded));
  EXPECT_EQ(clock_->Waits(), (std::vector<Duration>{30s}));  // asked for, cut by the deadline
  EXPECT_LT(SteadyClock::now() - start, 15s);
}

TEST(GeocodeTLS, TrustsOnlyTheConfiguredCertificate) {
  test::ThrowawayCert cert;
  FakeServer server(std::make_unique<httplib::SSLServer>(cert.cert(), cert.key()), "https");
  server.Script({Reply{200, std::string(kSaoPaulo), {}}});
  NominatimClient client = fastClient(server.BaseURL());
  client.MaxAttempts = 1;

  client.HTTPClient = std::make_shared<HttpClient>(HttpClient::Options{cert.pemPath()});
  auto trusted = client.Geocode(base::Context::Background(), "SAO PAULO", "SP");
  ASSERT_TRUE(trusted.has_value()) << trusted.error().message();
  EXPECT_DOUBLE_EQ(trusted->lon, -46.6333824);

  client.HTTPClient = std::make_shared<HttpClient>();
  auto refused = client.Geocode(base::Context::Background(), "SAO PAULO", "SP");
  ASSERT_FALSE(refused.has_value());
  const std::string prefix =
      "geocode: servico indisponivel: Get \"" + server.BaseURL() + "?format=&q=&limit=\": ";
  EXPECT_EQ(refused.error().message().rfind(prefix, 0), 0u) << refused.error().message();
  EXPECT_EQ(server.Requests().size(), 1u);  // the refused handshake never made a request
}

}  // namespace
}  // namespace mirvale::geocode
