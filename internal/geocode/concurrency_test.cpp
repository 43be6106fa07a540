// Calls that run at once: process-wide spacing of request starts (waits recorded by a clock that
// never sleeps), and cancellation from another thread of a call in flight (real time, against a
// silent server). Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <thread>

#include "internal/base/recording_clock_for_test.h"
#include "internal/geocode/nominatim_client.h"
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

constexpr Duration kInterval = 300ms;

NominatimClient pacedClient(const std::string& baseURL, std::shared_ptr<Pacer> pacer) {
  NominatimClient c;
  c.BaseURL = baseURL;
  c.Timeout = 5s;
  c.MaxAttempts = 1;
  c.MinInterval = kInterval;
  c.Pacing = std::move(pacer);
  return c;
}

// Runs two Geocode calls at once, one on each client, and returns the arrival times.
std::vector<test::SeenRequest> twoCallsAtOnce(FakeServer& server, NominatimClient& a,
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

// Two calls at once, spaced by one pacer on a recording clock: one starts at once, the other
// waits the whole interval for its slot.
class PacingTest : public ::testing::Test {
 protected:
  FakeServer server_;
  std::shared_ptr<RecordingClock> clock_ = std::make_shared<RecordingClock>();
  std::shared_ptr<Pacer> pacer_ = std::make_shared<Pacer>(clock_);
};

TEST_F(PacingTest, ConcurrentCallsOfOneClientStartApart) {
  NominatimClient client = pacedClient(server_.BaseURL(), pacer_);
  auto seen = twoCallsAtOnce(server_, client, client);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(clock_->Waits(), (std::vector<Duration>{kInterval}));
}

TEST_F(PacingTest, SpacingIsSharedByEveryClientOfTheEndpoint) {
  // Clients given no pacer all take the process's one.
  EXPECT_EQ(withDefaults(pacedClient(server_.BaseURL(), nullptr)).Pacing, Pacer::Shared());
  NominatimClient a = pacedClient(server_.BaseURL(), pacer_);
  NominatimClient b = pacedClient(server_.BaseURL(), pacer_);
  auto seen = twoCallsAtOnce(server_, a, b);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(clock_->Waits(), (std::vector<Duration>{kInterval}));
}

TEST(Pacer, SlotsFollowEachOtherByTheInterval) {
  auto clock = std::make_shared<RecordingClock>();
  Pacer pacer(clock);
  const auto ctx = base::Context::Background();
  for (int i = 0; i < 3; ++i) ASSERT_FALSE(pacer.Pace(ctx, "spaced", 1s));
  ASSERT_FALSE(pacer.Pace(ctx, "another endpoint", 1s));  // keys are spaced apart from each other
  EXPECT_EQ(clock->Waits(), (std::vector<Duration>{1s, 1s}));
}

TEST(Pacer, WaitForASlotEndsWithTheContext) {
  auto clock = std::make_shared<RecordingClock>();
  Pacer pacer(clock);
  const std::string key = "pacer-test-wait";
  ASSERT_FALSE(pacer.Pace(base::Context::Background(), key, 30s));  // first slot: at once
  auto ctx = base::Context::WithTimeout(base::Context::Background(), 50ms);
  base::Error err = pacer.Pace(ctx, key, 30s);
  EXPECT_TRUE(err.SameAs(base::kDeadlineExceeded)) << err.message();
  EXPECT_EQ(clock->Waits(), (std::vector<Duration>{30s}));
}

TEST(Pacer, NegativeIntervalTakesNoSlot) {
  auto clock = std::make_shared<RecordingClock>();
  Pacer pacer(clock);
  const std::string key = "pacer-test-off";
  ASSERT_FALSE(pacer.Pace(base::Context::Background(), key, -1ns));
  ASSERT_FALSE(pacer.Pace(base::Context::Background(), key, -1ns));
  // No slot was taken above, so a spaced request still starts at once.
  EXPECT_FALSE(pacer.Pace(base::Context::Background(), key, 30s));
  EXPECT_TRUE(clock->Waits().empty());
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
