// App under overlapping bound calls, as the shell runs them: each call on its own thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "desktop/app.h"
#include "desktop/queued_line_writer.h"
#include "internal/app/fakes_for_test.h"

namespace mirvale::desktop {
namespace {

using app::test::FakeGeocoder;
using app::test::FakeRepo;
using ::testing::UnorderedElementsAre;

// Lets `n` callers through only once all of them have arrived; gives up after a bound wait.
class Barrier {
 public:
  explicit Barrier(int n) : left_(n) {}
  bool ArriveAndWait() {
    std::unique_lock lock(mu_);
    if (--left_ == 0) cv_.notify_all();
    return cv_.wait_for(lock, std::chrono::seconds(10), [this] { return left_ <= 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int left_;
};

TEST(AppConcurrencyTest, TwoAddsRunTogetherEachWithItsOwnDeadline) {
  auto repo = std::make_shared<FakeRepo>();
  auto geo = std::make_shared<FakeGeocoder>();
  Barrier both(2);
  std::mutex mu;
  std::vector<base::Context> contexts;
  // Each add waits inside the geocoder until the other has arrived too, then waits for its
  // own deadline to pass.
  geo->onCall = [&](const base::Context& c) {
    {
      std::lock_guard lock(mu);
      contexts.push_back(c);
    }
    if (!both.ArriveAndWait()) return base::Error::New("the other add never arrived");
    return c.Wait(std::chrono::seconds(30));
  };
  constexpr auto kTimeout = std::chrono::milliseconds(200);
  auto a = NewApp(app::NewService(repo, geo, app::Logger()), kTimeout);

  std::string r1, r2;
  std::thread t1([&] { r1 = a->AddCity("SP", "SAO PAULO", "CLOUD", "Default"); });
  // Start the second add only once the first is inside the geocoder, so that a deadline shared
  // between calls would show as one that ends too early for the second.
  for (bool inside = false; !inside; std::this_thread::yield()) {
    std::lock_guard lock(mu);
    inside = !contexts.empty();
  }
  const auto secondStart = base::Context::Clock::now();
  std::thread t2([&] { r2 = a->AddCity("RJ", "NITEROI", "CLOUD", "Demo"); });
  t1.join();
  t2.join();

  EXPECT_EQ(r1, "context deadline exceeded");
  EXPECT_EQ(r2, "context deadline exceeded");
  ASSERT_EQ(contexts.size(), 2u);
  ASSERT_TRUE(contexts[0].Deadline().has_value());
  ASSERT_TRUE(contexts[1].Deadline().has_value());
  EXPECT_LT(*contexts[0].Deadline(), secondStart + kTimeout);
  EXPECT_GE(*contexts[1].Deadline(), secondStart + kTimeout);
  std::vector<std::string> lines;
  for (const std::string& l : a->GetLogs()) lines.push_back(l.substr(11));
  EXPECT_THAT(lines,
              UnorderedElementsAre("Erro ao adicionar SAO PAULO/SP: context deadline exceeded",
                                   "Erro ao adicionar NITEROI/RJ: context deadline exceeded"));
}

TEST(AppConcurrencyTest, GetLogsWhileOthersAppend) {
  App a(nullptr);
  ::testing::internal::CaptureStdout();  // keep the test's own output readable
  constexpr int kWriters = 3;
  constexpr int kLinesEach = 150;
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&a, w] {
      for (int i = 0; i < kLinesEach; ++i) {
        a.log("escritor " + std::to_string(w) + " linha " + std::to_string(i));
      }
    });
  }
  std::size_t polls = 0;
  bool wellFormed = true;
  std::thread reader([&] {
    for (int i = 0; i < 200; ++i) {
      std::vector<std::string> logs = a.GetLogs();
      if (logs.size() > App::kMaxLogLines) wellFormed = false;
      for (const std::string& l : logs) {
        if (l.size() < 12 || l[0] != '[' || l[9] != ']') wellFormed = false;
      }
      ++polls;
    }
  });
  for (auto& t : writers) t.join();
  reader.join();

  StandardOutputLines().Flush(std::chrono::seconds(10));
  ::testing::internal::GetCapturedStdout();
  EXPECT_TRUE(wellFormed);
  EXPECT_EQ(polls, 200u);
  std::vector<std::string> logs = a.GetLogs();
  ASSERT_EQ(logs.size(), App::kMaxLogLines);
  // Each writer's own lines keep their order.
  for (int w = 0; w < kWriters; ++w) {
    int last = -1;
    std::string prefix = "escritor " + std::to_string(w) + " linha ";
    for (const std::string& l : logs) {
      std::string msg = l.substr(11);
      if (msg.rfind(prefix, 0) != 0) continue;
      int n = std::stoi(msg.substr(prefix.size()));
      EXPECT_GT(n, last);
      last = n;
    }
  }
}

}  // namespace
}  // namespace mirvale::desktop
