// The window closed while an add waits for the geocoding service: the real App, service, file
// repository and geocoder behind the WebKitGTK window (under Xvfb when run by CTest), with a slow
// stand-in for the service on loopback, reached through MIRVALE_NOMINATIM_URL as the program
// reaches it. Run must return cleanly, and the parameter file must hold the new row whole or
// not at all.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "desktop/app.h"
#include "desktop/app_binding.h"
#include "desktop/child_process_for_test.h"
#include "desktop/shell/webkit_shell.h"
#include "internal/app/service.h"
#include "internal/geocode/nominatim_client.h"
#include "internal/xmlrepo/file_repo.h"

namespace mirvale::desktop {
namespace {

using namespace std::chrono_literals;
using ::testing::AnyOf;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::MatchesRegex;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

constexpr char kIndex[] = R"(<!doctype html>
<html><head><meta charset="UTF-8"><script type="module" src="/assets/add.js"></script></head>
<body></body></html>
)";
constexpr char kAddOnLoad[] = R"JS(App.AddCity("SP", "SAO PAULO", "CLOUD", "Default");)JS";
const shell::StaticFile kFiles[] = {
    {"index.html", "text/html; charset=utf-8", kIndex},
    {"assets/add.js", "text/javascript; charset=utf-8", kAddOnLoad},
};

constexpr char kSeed[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<NewDataSet>
  <Table>
    <Cidade>GOIANIA - GO - CLOUD</Cidade>
    <Url>https://goiania-go.example</Url>
    <Mapa>-16.6869;-49.2648</Mapa>
    <Ambiente>Default</Ambiente>
    <TipoImplantacao>CLOUD</TipoImplantacao>
  </Table>
</NewDataSet>)";

// A geocoding service that, on its first question, calls `onAsked` and then holds the answer
// until Answer() (a result) or Release() (a 503, for a question nobody waits for any more).
class SlowNominatim {
 public:
  explicit SlowNominatim(std::function<void()> onAsked) : onAsked_(std::move(onAsked)) {
    server_.Get("/search", [this](const httplib::Request&, httplib::Response& res) {
      onAsked_();
      std::unique_lock lock(mu_);
      cv_.wait(lock, [&] { return answer_ || released_; });
      if (answer_) {
        res.set_content(R"([{"lat":"-23.5","lon":"-46.6"}])", "application/json");
      } else {
        res.status = 503;
      }
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(1ms);
  }
  ~SlowNominatim() {
    Release();
    server_.stop();
    thread_.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/search"; }
  void Answer() { set(answer_); }
  void Release() { set(released_); }

 private:
  void set(bool& flag) {
    std::lock_guard lock(mu_);
    flag = true;
    cv_.notify_all();
  }

  std::function<void()> onAsked_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool answer_ = false;
  bool released_ = false;
};

std::set<std::string> filesIn(const std::string& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

std::vector<std::string> labelsIn(const std::string& path) {
  std::vector<std::string> labels;
  auto rows = xmlrepo::NewFileRepo(path)->List();
  EXPECT_TRUE(rows.has_value()) << (rows ? "" : rows.error().message());
  if (rows) {
    for (const auto& r : *rows) labels.push_back(r.City);
  }
  return labels;
}

TEST(WindowCloseTest, ClosingWhileAnAddWaitsForTheGeocoder) {
  if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display (run under xvfb-run)";
  static const struct {
    const char* name;
    bool answerAfterTheClose;  // else the add's own deadline passes first
    std::chrono::milliseconds addTimeout;
  } cases[] = {
      {"the answer comes after the window has gone", true, 30s},
      {"the add's deadline passes after the window has gone", false, 1500ms},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string params = dir.file("params.xml");
    WriteFile(params, kSeed);

    auto shell = shell::NewWebKitGtkShell();
    std::promise<base::Context> loopCtx;
    std::shared_future<base::Context> loop = loopCtx.get_future().share();
    std::unique_ptr<SlowNominatim> nominatim;
    nominatim = std::make_unique<SlowNominatim>([&] {
      shell->Stop();  // the operator closes the window while the add waits
      if (c.answerAfterTheClose && loop.get().Wait(30s)) nominatim->Answer();
    });
    auto geocoder = geocode::NewNominatimClient();
    geocoder->BaseURL = nominatim->url();
    auto svc = app::NewService(xmlrepo::NewFileRepo(params), geocoder, app::Logger());
    auto application = NewApp(svc, c.addTimeout);

    shell::WindowSettings settings;
    settings.title = "Mirvale window close test";
    settings.files = kFiles;
    settings.bound = BindApp(application);
    settings.onStartup = [&](const base::Context& ctx) { loopCtx.set_value(ctx); };

    // A fault must fail the test, not hang it.
    std::atomic<bool> returned{false};
    std::thread watchdog([&] {
      for (int i = 0; i < 600 && !returned; ++i) std::this_thread::sleep_for(100ms);
      if (!returned) shell->Stop();
    });
    const base::Error err = shell->Run(settings);
    returned = true;
    watchdog.join();
    nominatim.reset();
    ASSERT_FALSE(err) << err.message();

    const std::vector<std::string> logs = application->GetLogs();
    ASSERT_EQ(logs.size(), 1u);
    if (c.answerAfterTheClose) {
      EXPECT_THAT(logs[0], EndsWith("] Cidade SAO PAULO/SP adicionada."));
      EXPECT_THAT(labelsIn(params), ElementsAre("GOIANIA - GO - CLOUD", "SAO PAULO - SP - CLOUD"));
      EXPECT_EQ(ReadFile(params + ".bak"), kSeed);
    } else {
      EXPECT_THAT(logs[0], EndsWith("] Erro ao adicionar SAO PAULO/SP: context deadline exceeded"));
      EXPECT_EQ(ReadFile(params), kSeed);
      EXPECT_FALSE(ReadFile(params + ".bak").has_value());
    }
    // No temporary file is left behind, beside the file or in its history; the writers' lock
    // file may stay. The add that went through kept the version it replaced.
    EXPECT_THAT(filesIn(dir.path()), Each(AnyOf("params.xml", "params.xml.bak", "params.xml.lock",
                                                "params.xml.history")));
    if (c.answerAfterTheClose) {
      EXPECT_THAT(filesIn(params + ".history"),
                  ElementsAre(MatchesRegex("1_[0-9]+_add_1_2_1_0\\.xml")));
    } else {
      EXPECT_FALSE(std::filesystem::exists(params + ".history"));
    }
  }
}

}  // namespace
}  // namespace mirvale::desktop
