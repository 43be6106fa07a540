// Calls that run at once: process-wide spacing of request starts, and cancellation from another
// thread of a call in flight. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <thread>

#include "internal/geocode/client.h"
#include "internal/geocode/pacer.h"
#include "internal/geocode/servers_for_test.h"

namespace mirvale::geocode {
namespace {

using namespace std::chrono_literals;
using testing::FakeServer;
using testing::RawServer;
using testing::Reply;

constexpr Duration kInterval = 300ms;
// Requests are spaced at the client; their arrivals at the server may differ by some scheduling
// jitter (tens of milliseconds under ThreadSanitizer). Unspaced, they arrive together.
constexpr Duration kJitter = 100ms;

NominatimClient pacedClient(const std::string& baseURL) {
  NominatimClient c;
  c.BaseURL = baseURL;
  c.Timeout = 5s;
  c.MaxAttempts = 1;
  c.MinInterval = kInterval;
  return c;
}

// Runs two Geocode calls at once, one on each client, and returns the arrival times.
std::vector<testing::SeenRequest> twoCallsAtOnce(FakeServer& server, NominatimClient& a,
                                                 NominatimClient& b) {
  server.Script({Reply{200, R"([{"lat":"1","lon":"2"}])", {}}});
  std::expected<Coordinates, base::Error> ra, rb;
  std::thread ta([&] { ra = a.Geocode(base::Context::Background(), "SAO PAULO", "SP"); });
  std::thread tb([&] { rb = b.Geocode(base::Context::Background(), "RECIFE", "PE"); });
  ta.join();
  tb.join();
  EXPECT_TRUE(ra.has_value()) << ra.error().message();
  EXPECT_TRUE(rb.has_value()) << rb.error().message();
  return server.Requests();
}

class PacingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Warm libcurl up elsewhere, so that neither measured request pays for its start-up.
    FakeServer warm;
    warm.Script({Reply{200, R"([{"lat":"1","lon":"2"}])", {}}});
    ASSERT_TRUE(pacedClient(warm.BaseURL()).Geocode(base::Context::Background(), "A", "B"));
  }
  FakeServer server;
};

TEST_F(PacingTest, ConcurrentCallsOfOneClientStartApart) {
  NominatimClient client = pacedClient(server.BaseURL());
  auto seen = twoCallsAtOnce(server, client, client);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_GE(seen[1].at - seen[0].at, kInterval - kJitter);
}

TEST_F(PacingTest, SpacingIsSharedByEveryClientOfTheEndpoint) {
  NominatimClient a = pacedClient(server.BaseURL());
  NominatimClient b = pacedClient(server.BaseURL());
  auto seen = twoCallsAtOnce(server, a, b);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_GE(seen[1].at - seen[0].at, kInterval - kJitter);
}

TEST(Pacer, WaitForASlotEndsWithTheContext) {
  const std::string key = "pacer-test-wait";
  ASSERT_FALSE(paceRequest(base::Context::Background(), key, 30s));  // first slot: at once
  auto ctx = base::Context::WithTimeout(base::Context::Background(), 50ms);
  base::Error err = paceRequest(ctx, key, 30s);
  EXPECT_TRUE(err.SameAs(base::kDeadlineExceeded)) << err.message();
}

TEST(Pacer, NegativeIntervalTakesNoSlot) {
  const std::string key = "pacer-test-off";
  ASSERT_FALSE(paceRequest(base::Context::Background(), key, -1ns));
  ASSERT_FALSE(paceRequest(base::Context::Background(), key, -1ns));
  // No slot was taken above, so a spaced request still starts at once.
  auto ctx = base::Context::WithTimeout(base::Context::Background(), 50ms);
  EXPECT_FALSE(paceRequest(ctx, key, 30s));
}

TEST(Cancellation, StopsATransferInFlight) {
  RawServer silent;
  auto ctx = base::Context::WithCancel(base::Context::Background());
  std::thread canceler([ctx] {
    std::this_thread::sleep_for(100ms);
    ctx.Cancel();
  });
  auto req = HttpClient::NewRequest(ctx, silent.BaseURL());
  ASSERT_TRUE(req.has_value());
  auto resp = HttpClient().Do(*req, 100);
  canceler.join();
  ASSERT_FALSE(resp.has_value());
  EXPECT_EQ(resp.error().message(), "Get \"" + silent.BaseURL() + "\": context canceled");
  EXPECT_TRUE(resp.error().Is(base::kCanceled));
}

TEST(Cancellation, EndsTheCallWithTheContextError) {
  RawServer silent;
  NominatimClient client;
  client.BaseURL = silent.BaseURL();
  client.Timeout = 30s;
  client.MinInterval = -1ns;
  auto ctx = base::Context::WithCancel(base::Context::Background());
  std::thread canceler([ctx] {
    std::this_thread::sleep_for(100ms);
    ctx.Cancel();
  });
  auto got = client.Geocode(ctx, "SAO PAULO", "SP");
  canceler.join();
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().SameAs(base::kCanceled)) << got.error().message();
}

}  // namespace
}  // namespace mirvale::geocode
