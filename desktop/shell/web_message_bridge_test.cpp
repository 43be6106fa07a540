#include "desktop/shell/web_message_bridge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace mirvale::shell {
namespace {

using json = nlohmann::json;

// A gate that calls wait at until the test opens it.
class Gate {
 public:
  void Open() {
    std::lock_guard lock(mu_);
    open_ = true;
    cv_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = false;
};

// What the page receives, in order, and the threads the calls ran on.
struct Page {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<json> answers;
  std::set<std::thread::id> threads;

  void Post(const std::string& text) {
    std::lock_guard lock(mu);
    answers.push_back(json::parse(text));
    cv.notify_all();
  }
  // Waits until `n` answers have come (a generous bound, only against a hang).
  bool WaitFor(std::size_t n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, std::chrono::minutes(1), [&] { return answers.size() >= n; });
  }
};

struct Fixture {
  Page page;
  Gate slowGate;
  std::atomic<int> slowRuns{0};
  BoundObject Object() {
    BoundObject o{"App", {}};
    o.methods.push_back({"Slow", 0, [this](const std::vector<std::string>&) -> BoundResult {
                           record();
                           ++slowRuns;
                           slowGate.Wait();
                           return std::string("slow");
                         }});
    o.methods.push_back({"Echo", 1, [this](const std::vector<std::string>& a) -> BoundResult {
                           record();
                           return std::optional<std::vector<std::string>>(a);
                         }});
    return o;
  }
  void record() {
    std::lock_guard lock(page.mu);
    page.threads.insert(std::this_thread::get_id());
  }
};

TEST(WebMessageBridgeTest, CallsRunApartAndAnswerInTheOrderTheyFinish) {
  Fixture f;
  WebMessageBridge bridge(f.Object(), [&](std::string a) { f.page.Post(a); });
  bridge.OnMessage(R"({"id":1,"method":"Slow","args":[]})");
  bridge.OnMessage(R"({"id":2,"method":"Echo","args":["D'OESTE"]})");
  // The second call finishes while the first still waits: it was not queued behind it.
  ASSERT_TRUE(f.page.WaitFor(1));
  f.slowGate.Open();
  ASSERT_TRUE(f.page.WaitFor(2));
  bridge.Shutdown();
  EXPECT_EQ(f.page.answers[0], json::parse(R"({"id":2,"result":["D'OESTE"]})"));
  EXPECT_EQ(f.page.answers[1], json::parse(R"({"id":1,"result":"slow"})"));
  EXPECT_EQ(f.page.threads.size(), 2u);
  EXPECT_EQ(f.page.threads.count(std::this_thread::get_id()), 0u);
}

TEST(WebMessageBridgeTest, RefusedMessages) {
  static const struct {
    const char* message;
    const char* wantError;  // nullptr: dropped, no answer possible
  } cases[] = {
      {R"({"id":7,"method":"Nope","args":[]})", "unknown method: Nope"},
      {R"({"id":7,"method":"Echo","args":[1]})", "must be a string"},
      {R"({"id":7,"method":"Echo","args":["a","b"]})", "expects 1 arguments, got 2"},
      {R"({"id":7,"args":[]})", "no method name"},
      {R"({"method":"Echo","args":["a"]})", nullptr},
      {R"({"id":"7","method":"Echo","args":["a"]})", nullptr},
      {R"({"id":1.5,"method":"Echo","args":["a"]})", nullptr},
      {"not json", nullptr},
      {"[]", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    Fixture f;
    WebMessageBridge bridge(f.Object(), [&](std::string a) { f.page.Post(a); });
    bridge.OnMessage(c.message);
    bridge.Shutdown();
    if (c.wantError == nullptr) {
      EXPECT_TRUE(f.page.answers.empty());
      continue;
    }
    ASSERT_EQ(f.page.answers.size(), 1u);
    EXPECT_EQ(f.page.answers[0]["id"], 7);
    EXPECT_NE(f.page.answers[0]["error"].get<std::string>().find(c.wantError), std::string::npos)
        << f.page.answers[0].dump();
    EXPECT_TRUE(f.page.threads.empty());  // no method ran
  }
}

TEST(WebMessageBridgeTest, ShutdownWaitsForCallsInFlightAndDropsTheirAnswers) {
  Fixture f;
  WebMessageBridge bridge(f.Object(), [&](std::string a) { f.page.Post(a); });
  bridge.OnMessage(R"({"id":1,"method":"Slow","args":[]})");
  // The call is running when the window closes.
  while (f.slowRuns == 0) std::this_thread::yield();
  std::thread closer([&] { bridge.Shutdown(); });
  // Until the close has begun, a refused call is answered at once; the first one that gets no
  // answer shows that it has.
  std::size_t answered = 0;
  while (true) {
    bridge.OnMessage(R"({"id":9,"method":"Nope","args":[]})");
    std::lock_guard lock(f.page.mu);
    if (f.page.answers.size() == answered) break;
    answered = f.page.answers.size();
  }
  // Shutdown cannot return before the call does; once it is released, it ends quietly.
  f.slowGate.Open();
  closer.join();
  for (const json& a : f.page.answers) EXPECT_EQ(a["id"], 9);
  const std::size_t before = f.page.answers.size();
  // A message that arrives after the close is not run.
  bridge.OnMessage(R"({"id":2,"method":"Echo","args":["a"]})");
  bridge.Shutdown();
  EXPECT_EQ(f.page.answers.size(), before);
  EXPECT_EQ(f.page.threads.size(), 1u);
}

}  // namespace
}  // namespace mirvale::shell
