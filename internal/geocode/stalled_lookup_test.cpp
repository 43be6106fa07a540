// The request deadline while a host-name lookup hangs (an unreachable name server, say).
//
// This executable defines getaddrinfo itself, which libcurl's resolver thread then calls instead
// of the C library's: for one reserved name it blocks until the test lets it go, every other name
// goes to the real function. So the lookup hangs for as long as the test wants, on any machine,
// whatever its resolver configuration.
#include <dirent.h>
#include <dlfcn.h>
#include <netdb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string_view>
#include <thread>

#include "internal/base/recording_clock_for_test.h"
#include "internal/geocode/http_client.h"
#include "internal/geocode/nominatim_client.h"

namespace {

constexpr std::string_view kStalledHost = "stalled-lookup.invalid";

// The lookups of kStalledHost: how many are inside getaddrinfo, and whether they may leave.
struct StalledLookups {
  std::mutex mu;
  std::condition_variable cv;
  int inside = 0;
  bool released = false;

  // From now on, lookups of kStalledHost hang until Release.
  void Hold() {
    std::lock_guard lock(mu);
    released = false;
  }
  void Release() {
    std::lock_guard lock(mu);
    released = true;
    cv.notify_all();
  }
  // Waits until every stalled lookup has returned (bounded, so a fault cannot hang the test).
  bool WaitAllReturned() {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::seconds(30), [&] { return inside == 0; });
  }
  int Inside() {
    std::lock_guard lock(mu);
    return inside;
  }
};

StalledLookups& stalled() {
  static StalledLookups* s = new StalledLookups;  // used by resolver threads until exit
  return *s;
}

}  // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** res) {
  if (node != nullptr && std::string_view(node) == kStalledHost) {
    StalledLookups& s = stalled();
    std::unique_lock lock(s.mu);
    ++s.inside;
    s.cv.notify_all();
    s.cv.wait(lock, [&] { return s.released; });
    --s.inside;
    s.cv.notify_all();
    return EAI_AGAIN;
  }
  using Fn = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "getaddrinfo"));
  return real(node, service, hints, res);
}

namespace mirvale::geocode {
namespace {

using namespace std::chrono_literals;

int openDescriptors() {
  int n = 0;
  if (DIR* d = opendir("/proc/self/fd")) {
    while (readdir(d) != nullptr) ++n;
    closedir(d);
  }
  return n;
}

// Runs `call` on a thread of its own and reports whether it returned while the stalled lookups
// were still held. Afterwards the lookups are let go and waited for, whatever happened.
template <class Call>
auto runWhileLookupsHang(Call call) {
  stalled().Hold();
  auto result = std::async(std::launch::async, call);
  // Generous: the deadlines under test are a fraction of a second.
  const bool returned = result.wait_for(20s) == std::future_status::ready;
  const int stillInside = stalled().Inside();
  stalled().Release();
  EXPECT_TRUE(returned) << "the call waited for the hanging lookup";
  EXPECT_GT(stillInside, 0) << "the lookup did not hang: the test proves nothing";
  EXPECT_TRUE(stalled().WaitAllReturned());
  return result.get();
}

TEST(StalledLookup, TheRequestDeadlineHoldsWhileTheLookupHangs) {
  const int descriptorsBefore = openDescriptors();
  const std::string url = "http://" + std::string(kStalledHost) + "/search";
  const auto ctx = base::Context::WithTimeout(base::Context::Background(), 200ms);
  auto resp = runWhileLookupsHang([&] {
    auto req = HttpClient::NewRequest(ctx, url);
    return HttpClient().Do(*req, 1024);
  });
  ASSERT_FALSE(resp.has_value());
  EXPECT_EQ(resp.error().message(), "Get \"" + url + "\": context deadline exceeded");
  // The abandoned resolver thread cleans up after itself once its lookup returns.
  for (int i = 0; i < 100 && openDescriptors() > descriptorsBefore; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_EQ(openDescriptors(), descriptorsBefore);
}

TEST(StalledLookup, EachGeocodeAttemptEndsAtItsDeadline) {
  NominatimClient client;
  client.BaseURL = "http://" + std::string(kStalledHost) + "/search";
  client.Timeout = 150ms;
  client.MaxAttempts = 2;
  client.Backoff = {10ms};
  client.MinInterval = -1ns;
  // The attempts' deadlines run in real time; the wait between them is only recorded.
  auto clock = std::make_shared<base::test::RecordingClock>();
  client.Time = clock;
  auto got = runWhileLookupsHang(
      [&] { return client.Geocode(base::Context::Background(), "SAO PAULO", "SP"); });
  EXPECT_EQ(clock->Waits(), (std::vector<Duration>{10ms}));
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(got.error().Is(ErrServiceUnavailable)) << got.error().message();
  EXPECT_NE(got.error().message().find("context deadline exceeded"), std::string::npos)
      << got.error().message();
}

}  // namespace
}  // namespace mirvale::geocode
