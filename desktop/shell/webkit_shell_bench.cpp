// Round trip of one bound call in the window, as the page sees it: the page calls GetLogs (200
// log lines back) in a loop, each call starting as soon as the previous one has settled, so the
// time between two arrivals of GetLogs on the native side is one whole round trip (page ->
// shell -> call thread -> main loop -> page). Those intervals are fed to Google Benchmark as
// manual iteration times. Goal: median under 1 ms. Needs a display: xvfb-run -a <this program>.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

#include "desktop/shell/bench_object_for_test.h"
#include "desktop/shell/webkit_shell.h"

namespace mirvale::shell {
namespace {

using test::FullActivityLog;
using test::ReportPercentiles;

constexpr char kIndex[] = R"(<!doctype html><html><head><title>bench</title>
<script type="module">
for (;;) {
  const lines = await App.GetLogs();
  if (lines === null) break;
}
</script></head><body></body></html>)";

// Intervals between successive GetLogs arrivals, handed from the call threads to the benchmark.
class Intervals {
 public:
  using Clock = std::chrono::steady_clock;

  // Called on each GetLogs; false once the benchmark is over (the page then stops calling).
  bool Arrived() {
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(mu_);
    if (stop_) return false;
    if (++arrivals_ > kWarmUp && last_ != Clock::time_point()) {
      if (samples_.size() < 100000)
        samples_.push_back(std::chrono::duration<double>(now - last_).count());
      cv_.notify_all();
    }
    last_ = now;
    return true;
  }

  // The next interval in seconds, or a negative value when none comes within 10 s.
  double Next() {
    std::unique_lock lock(mu_);
    if (!cv_.wait_for(lock, std::chrono::seconds(10), [&] { return !samples_.empty(); })) return -1;
    const double s = samples_.front();
    samples_.pop_front();
    return s;
  }

  void Stop() {
    std::lock_guard lock(mu_);
    stop_ = true;
  }

 private:
  static constexpr int kWarmUp = 50;  // the page's first calls include loading
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<double> samples_;
  Clock::time_point last_;
  int arrivals_ = 0;
  bool stop_ = false;
};

Intervals gIntervals;

void BM_WindowGetLogsRoundTrip(benchmark::State& state) {
  std::vector<double> micros;
  for (auto _ : state) {
    const double s = gIntervals.Next();
    if (s < 0) {
      state.SkipWithError("the page stopped calling");
      break;
    }
    state.SetIterationTime(s);
    micros.push_back(s * 1e6);
  }
  ReportPercentiles(state, std::move(micros));
}
BENCHMARK(BM_WindowGetLogsRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mirvale::shell

int main(int argc, char** argv) {
  using namespace mirvale::shell;
  benchmark::Initialize(&argc, argv);
  if (std::getenv("DISPLAY") == nullptr) {
    std::fprintf(stderr, "needs a display: run it under xvfb-run -a\n");
    return 1;
  }
  static const StaticFile files[] = {{"index.html", "text/html; charset=utf-8", kIndex}};
  static const std::vector<std::string> log = FullActivityLog();
  auto shell = NewWebKitGtkShell();
  WindowSettings settings;
  settings.title = "Mirvale bench";
  settings.files = files;
  settings.bound.name = "App";
  settings.bound.methods.push_back(
      {"GetLogs", 0, [](const std::vector<std::string>&) -> BoundResult {
         if (!gIntervals.Arrived()) {
           return std::optional<std::vector<std::string>>();
         }
         return std::optional<std::vector<std::string>>(log);
       }});
  std::thread runner;
  settings.onStartup = [&](const mirvale::base::Context&) {
    // The benchmarks run beside the window's main loop, which the round trips need.
    runner = std::thread([&] {
      benchmark::RunSpecifiedBenchmarks();
      gIntervals.Stop();
      shell->Stop();
    });
  };
  const mirvale::base::Error err = shell->Run(settings);
  if (runner.joinable()) runner.join();
  benchmark::Shutdown();
  if (err) {
    std::fprintf(stderr, "%s\n", err.message().c_str());
    return 1;
  }
  return 0;
}
