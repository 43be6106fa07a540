// Round trip of one bound call in browser mode: an HTTP client on loopback POSTs
// /bridge/GetLogs and reads 200 log lines back as JSON. Goal: median under 2 ms.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>

#include "desktop/shell/bench_object_for_test.h"
#include "desktop/shell/browser_shell_for_test.h"

namespace mirvale::shell {
namespace {

using test::FullActivityLog;
using test::ReportPercentiles;
using test::RunningBrowser;

WindowSettings benchSettings() {
  static const StaticFile files[] = {{"index.html", "text/html; charset=utf-8", "<html></html>"}};
  static const std::vector<std::string> log = FullActivityLog();
  WindowSettings s;
  s.files = files;
  s.bound.name = "App";
  s.bound.methods.push_back({"GetLogs", 0, [](const std::vector<std::string>&) -> BoundResult {
                               return std::optional<std::vector<std::string>>(log);
                             }});
  return s;
}

void roundTrip(benchmark::State& state, bool keepAlive) {
  static const WindowSettings settings = benchSettings();
  RunningBrowser browser(settings);
  if (!browser.ok()) {
    state.SkipWithError("browser shell did not start");
    return;
  }
  httplib::Client client("127.0.0.1", browser.port());
  client.set_keep_alive(keepAlive);
  client.set_tcp_nodelay(true);  // as browsers do
  const httplib::Headers headers{{"X-Mirvale-Token", browser.token()}};
  std::vector<double> micros;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto res = client.Post("/bridge/GetLogs", headers, "[]", "application/json");
    micros.push_back(
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
            .count());
    if (!res || res->status != 200) {
      state.SkipWithError("call failed");
      break;
    }
    bytes += res->body.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  ReportPercentiles(state, std::move(micros));
  (void)browser.Stop();  // the figures are taken; how the server ends is not measured
}

void BM_BrowserGetLogsKeepAlive(benchmark::State& state) { roundTrip(state, true); }
void BM_BrowserGetLogsNewConnection(benchmark::State& state) { roundTrip(state, false); }

BENCHMARK(BM_BrowserGetLogsKeepAlive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BrowserGetLogsNewConnection)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace mirvale::shell

BENCHMARK_MAIN();
