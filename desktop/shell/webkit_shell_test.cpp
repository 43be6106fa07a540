// The window backend in a real window (under Xvfb when run by CTest): a test page served from a
// small file set calls bound methods through the bridge, checks refusals, and reports back; a
// screenshot of the window shows that the page and the background colour were painted.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include <signal.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "desktop/shell/browser_shell_for_test.h"
#include "desktop/shell/webkit_shell.h"

namespace mirvale::shell {
namespace {

using test::RunningBrowser;

using json = nlohmann::json;
using ::testing::HasSubstr;

constexpr char kTitle[] = "Mirvale window test";

constexpr char kIndex[] = R"(<!doctype html>
<html lang="pt-BR">
  <head>
    <meta charset="UTF-8" />
    <title>teste</title>
    <script type="module" crossorigin src="/assets/test.js"></script>
    <link rel="stylesheet" crossorigin href="/assets/test.css">
  </head>
  <body><div id="block">Mirvale</div></body>
</html>
)";

constexpr char kCss[] = R"(html, body { margin: 0; background: transparent; }
#block { width: 300px; height: 200px; background: #ff8800; color: #000; font-size: 40px; }
)";

constexpr char kScript[] = R"JS(
const out = {};
async function outcome(promise) {
  try {
    return "resolved: " + JSON.stringify(await promise);
  } catch (e) {
    return "rejected: " + e.message;
  }
}
async function main() {
  out.names = Object.keys(App).sort();
  out.echo = await App.Echo("a", "b");
  out.nul = await App.Null();
  out.text = await App.Text("S\u00c3O 'x' \"q\" </script> \u2028 fim");
  out.big = await App.Big();
  out.tooFew = await outcome(App.Echo("a"));
  out.tooMany = await outcome(App.Echo("a", "b", "c"));
  out.wrongKind = await outcome(App.Echo("a", 5));
  out.undefinedArg = await outcome(App.Text(undefined));
  // A call that blocks on the native side must not hold up another one.
  const slow = App.Slow();
  out.duringSlow = await App.Echo("x", "y");
  out.release = await App.Release();
  out.slow = await slow;
  out.missing = (await fetch("/assets/missing.js")).status;
  out.post = await fetch("/assets/test.css", { method: "POST", body: "x" }).then(
    (r) => r.status, (e) => "error: " + e.message);
  out.cssType = (await fetch("/assets/test.css")).headers.get("Content-Type");
  out.cache = {};
  for (const path of ["/", "/assets/test.css", "/assets/mark.0a1b2c3d.txt"]) {
    out.cache[path] = (await fetch(path)).headers.get("Cache-Control");
  }
  out.firstInHead = document.head.firstElementChild.tagName + ":" +
                    (document.head.firstElementChild.src || "inline");
  // The document's policy: no inline script or event-handler attribute runs but the shell's
  // bridge; data: images (Bootstrap draws some controls with them) still load.
  window.inlineRan = false;
  window.handlerRan = false;
  const inline = document.createElement("script");
  inline.textContent = "window.inlineRan = true;";
  document.head.appendChild(inline);
  const handler = document.createElement("div");
  handler.innerHTML = '<img src="/assets/missing.png" onerror="window.handlerRan = true">';
  document.body.appendChild(handler);
  out.dataImage = await new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve("loaded");
    image.onerror = () => resolve("blocked");
    image.src = "data:image/svg+xml," +
                "%3Csvg xmlns='http://www.w3.org/2000/svg' width='4' height='4'/%3E";
  });
  await new Promise((r) => setTimeout(r, 200));
  out.inlineRan = window.inlineRan;
  out.handlerRan = window.handlerRan;
  out.href = location.href;
  if (window.webkit) {
    // The window keeps the page: no new windows, no navigation to another origin (were the
    // page replaced, it would never report).
    out.opened = window.open("https://example.invalid/") === null;
    const link = document.createElement("a");
    link.href = "https://example.invalid/";
    document.body.appendChild(link);
    link.click();
    await new Promise((r) => setTimeout(r, 300));
    out.stayed = location.href;
  }
  await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  await App.Report(JSON.stringify(out));
}
main().catch((e) => App.Report(JSON.stringify({ error: String(e) })));
)JS";

const StaticFile kFiles[] = {
    {"index.html", "text/html; charset=utf-8", kIndex},
    {"assets/test.js", "text/javascript; charset=utf-8", kScript},
    {"assets/test.css", "text/css; charset=utf-8", kCss},
    {"assets/mark.0a1b2c3d.txt", "text/plain; charset=utf-8", "x"},
};

// Distinct colours of a binary PPM (P6, maxval 255) image; empty when it cannot be read.
std::set<std::uint32_t> ppmColours(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int w = 0, h = 0, maxval = 0;
  in >> magic >> w >> h >> maxval;
  in.get();
  std::set<std::uint32_t> colours;
  if (magic != "P6" || maxval != 255 || w <= 0 || h <= 0) return colours;
  const std::string pixels((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
    colours.insert(static_cast<std::uint32_t>(static_cast<unsigned char>(pixels[i])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(pixels[i + 1])) << 8 |
                   static_cast<unsigned char>(pixels[i + 2]));
  }
  return colours;
}

// A result far larger than one IPC message, with non-ASCII text in it.
std::vector<std::string> bigList() {
  std::vector<std::string> v;
  for (int i = 0; i < 300; ++i) {
    v.push_back(
        "[14:05:09] Cidade S\xc3\x83O JO\xc3\x83O D'OESTE/SP \xf0\x9f\x98\x80 \"x\" n\xc2\xba " +
        std::to_string(i));
  }
  return v;
}

// The test page's bound object. Report hands the page's findings to `onReport` (on the call's
// thread); Slow waits for Release, so an overlap of calls is visible.
class TestObject {
 public:
  explicit TestObject(std::function<void(const std::string&)> onReport)
      : onReport_(std::move(onReport)) {}

  BoundObject Bind() {
    BoundObject o{"App", {}};
    o.methods.push_back({"Echo", 2, [](const std::vector<std::string>& a) -> BoundResult {
                           return std::optional<std::vector<std::string>>(a);
                         }});
    o.methods.push_back(
        {"Text", 1, [](const std::vector<std::string>& a) -> BoundResult { return a[0]; }});
    o.methods.push_back({"Null", 0, [](const std::vector<std::string>&) -> BoundResult {
                           return std::optional<std::vector<std::string>>();
                         }});
    o.methods.push_back({"Big", 0, [](const std::vector<std::string>&) -> BoundResult {
                           return std::optional<std::vector<std::string>>(bigList());
                         }});
    o.methods.push_back({"Slow", 0, [this](const std::vector<std::string>&) -> BoundResult {
                           std::unique_lock lock(mu_);
                           // Bounded, so calls run one after another fail instead of hanging.
                           const bool ok = cv_.wait_for(lock, std::chrono::seconds(20),
                                                        [&] { return released_; });
                           return std::string(ok ? "slow done" : "slow timed out");
                         }});
    o.methods.push_back({"Release", 0, [this](const std::vector<std::string>&) -> BoundResult {
                           std::lock_guard lock(mu_);
                           released_ = true;
                           cv_.notify_all();
                           return std::string("released");
                         }});
    o.methods.push_back({"Report", 1, [this](const std::vector<std::string>& a) -> BoundResult {
                           onReport_(a[0]);
                           std::lock_guard lock(mu_);
                           report_ = a[0];
                           cv_.notify_all();
                           return std::string();
                         }});
    return o;
  }

  // Waits up to `timeout` for the report; "" when none came.
  std::string WaitReport(std::chrono::seconds timeout) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, timeout, [&] { return !report_.empty() || gaveUp_; });
    return report_;
  }
  void GiveUp() {
    std::lock_guard lock(mu_);
    gaveUp_ = true;
    cv_.notify_all();
  }

 private:
  std::function<void(const std::string&)> onReport_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
  bool gaveUp_ = false;
  std::string report_;
};

// What the test page finds, the same in the window and in a browser.
void checkReport(const std::string& report, const std::string& href) {
  const json r = json::parse(report, nullptr, false);
  ASSERT_TRUE(r.is_object()) << report;
  ASSERT_FALSE(r.contains("error")) << report;
  EXPECT_EQ(r["names"], json({"Big", "Echo", "Null", "Release", "Report", "Slow", "Text"}));
  EXPECT_EQ(r["big"], json(bigList()));
  EXPECT_EQ(r["echo"], json({"a", "b"}));
  EXPECT_TRUE(r["nul"].is_null()) << report;
  EXPECT_EQ(r["text"], "S\xc3\x83O 'x' \"q\" </script> \xe2\x80\xa8 fim");
  EXPECT_EQ(r["tooFew"], "rejected: Echo expects 2 arguments, got 1");
  EXPECT_EQ(r["tooMany"], "rejected: Echo expects 2 arguments, got 3");
  EXPECT_EQ(r["wrongKind"], "rejected: argument 2 of Echo must be a string, got number");
  EXPECT_EQ(r["undefinedArg"], "rejected: argument 1 of Text must be a string, got null");
  EXPECT_EQ(r["duringSlow"], json({"x", "y"}));
  EXPECT_EQ(r["release"], "released");
  EXPECT_EQ(r["slow"], "slow done");
  EXPECT_EQ(r["missing"], 404);
  EXPECT_EQ(r["post"], 405);
  EXPECT_EQ(r["cssType"], "text/css; charset=utf-8");
  // Only a name that carries its content's hash is kept for good.
  EXPECT_EQ(r["cache"],
            json({{"/", "no-cache"},
                  {"/assets/test.css", "no-cache"},
                  {"/assets/mark.0a1b2c3d.txt", "public, max-age=31536000, immutable"}}))
      << report;
  EXPECT_EQ(r["firstInHead"], "SCRIPT:inline");
  EXPECT_EQ(r["inlineRan"], false) << "an inline script ran";
  EXPECT_EQ(r["handlerRan"], false) << "an inline event handler ran";
  EXPECT_EQ(r["dataImage"], "loaded");
  EXPECT_EQ(r["href"], href);
}

class WebKitGtkShellWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display (run under xvfb-run)";
  }
};

TEST_F(WebKitGtkShellWindowTest, PageCallsBoundMethodsAndPaints) {
  auto shell = NewWebKitGtkShell();
  const std::string screenshot = ::testing::TempDir() + "mirvale_window_test.ppm";
  int importStatus = -1;
  TestObject object([&](const std::string&) {
    // Captured while the window is still open, by its title. The page has drawn its frame, but
    // the window may show it a little later on a busy machine: capture again until the page's
    // block shows, for at most a few seconds.
    const std::string cmd =
        "import -depth 8 -window '" + std::string(kTitle) + "' ppm:" + screenshot + " 2>/dev/null";
    for (int attempt = 0; attempt < 50; ++attempt) {
      importStatus = std::system(cmd.c_str());
      if (importStatus != 0 || ppmColours(screenshot).count(0xFF8800)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    shell->Stop();
  });
  std::thread::id startupThread;
  int startups = 0;
  bool startupContextEnded = false;

  WindowSettings settings;
  settings.title = kTitle;
  settings.background = Colour{0x1B, 0x26, 0x36, 1};
  settings.files = kFiles;
  settings.bound = object.Bind();
  settings.onStartup = [&](const base::Context& ctx) {
    startupThread = std::this_thread::get_id();
    ++startups;
    (void)ctx.Wait(std::chrono::minutes(5));  // why it ended is read below
    startupContextEnded = static_cast<bool>(ctx.Err());
  };

  // A page that never reports must not hang the test.
  std::thread watchdog([&] {
    if (object.WaitReport(std::chrono::seconds(60)).empty()) shell->Stop();
  });
  const base::Error err = shell->Run(settings);
  object.GiveUp();
  watchdog.join();
  ASSERT_FALSE(err) << err.message();

  const std::string report = object.WaitReport(std::chrono::seconds(0));
  checkReport(report, "mirvale://app/");
  const json r = json::parse(report, nullptr, false);
  EXPECT_EQ(r.value("opened", false), true) << report;
  EXPECT_EQ(r.value("stayed", ""), "mirvale://app/") << report;
  EXPECT_EQ(startups, 1);
  EXPECT_NE(startupThread, std::this_thread::get_id());
  EXPECT_TRUE(startupContextEnded);

  // The page's orange block, and the shell's background colour where the page is transparent.
  ASSERT_EQ(importStatus, 0) << "import could not capture a window titled " << kTitle;
  const std::set<std::uint32_t> colours = ppmColours(screenshot);
  EXPECT_GT(colours.size(), 1u) << "the window is blank";
  EXPECT_TRUE(colours.count(0xFF8800)) << "the page's block is not painted";
  EXPECT_TRUE(colours.count(0x1B2636)) << "the background colour is not painted";
  if (!HasFailure()) std::remove(screenshot.c_str());
}

// The same page, unchanged, served by browser mode and opened in a plain web view (no message
// handler, so the bridge falls back to fetch): the address line's token, taken from its fragment
// (and then out of the address), authorises every call.
TEST_F(WebKitGtkShellWindowTest, ThePageWorksUnchangedInBrowserMode) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
  TestObject object([](const std::string&) {
    g_main_context_invoke(
        nullptr,
        [](gpointer) -> gboolean {
          gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  });
  WindowSettings settings;
  settings.files = kFiles;
  settings.bound = object.Bind();
  RunningBrowser browser(settings);
  ASSERT_TRUE(browser.ok()) << browser.firstLine();
  const std::string url =
      browser.firstLine().substr(std::string("Mirvale: ").size(), browser.firstLine().size() - 10);

  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), url.c_str());
  gtk_widget_show_all(window);
  const guint timeout = g_timeout_add_seconds(
      60,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
  gtk_main();
  g_source_remove(timeout);
  gtk_widget_destroy(window);
  g_object_unref(context);
  EXPECT_TRUE(browser.Stop().ok());

  checkReport(object.WaitReport(std::chrono::seconds(0)),
              "http://127.0.0.1:" + std::to_string(browser.port()) + "/");
}

// Runs `shell` on this thread and reports whether Run returned by itself within `limit`. If it
// did not, the loop is ended from outside (so the test fails instead of hanging) and Run is let
// finish.
bool runReturnsWithin(Shell& shell, const WindowSettings& settings, std::chrono::seconds limit,
                      base::Error* err) {
  std::mutex mu;
  std::condition_variable cv;
  bool returned = false;
  std::atomic<bool> forced{false};
  std::thread watchdog([&] {
    std::unique_lock lock(mu);
    if (cv.wait_for(lock, limit, [&] { return returned; })) return;
    forced = true;
    g_idle_add(
        [](gpointer) -> gboolean {
          gtk_main_quit();
          return G_SOURCE_REMOVE;
        },
        nullptr);
  });
  *err = shell.Run(settings);
  {
    std::lock_guard lock(mu);
    returned = true;
    cv.notify_all();
  }
  watchdog.join();
  return !forced;
}

// A page whose script is `script`, with the bound object `bound`.
struct ScriptPage {
  explicit ScriptPage(std::string script) : script_(std::move(script)) {
    files_[0] = {"index.html", "text/html; charset=utf-8", kIndex};
    files_[1] = {"assets/test.js", "text/javascript; charset=utf-8", script_};
    files_[2] = {"assets/test.css", "text/css; charset=utf-8", kCss};
  }
  std::span<const StaticFile> files() const { return files_; }

 private:
  std::string script_;
  StaticFile files_[3];
};

// A stop asked for before Run, from this thread or another, closes the window as soon as its
// loop runs; Run returns.
TEST_F(WebKitGtkShellWindowTest, StopBeforeRunMakesRunReturn) {
  for (const bool fromAnotherThread : {false, true}) {
    SCOPED_TRACE(fromAnotherThread ? "Stop from another thread" : "Stop from this thread");
    auto shell = NewWebKitGtkShell();
    if (fromAnotherThread) {
      std::thread([&] { shell->Stop(); }).join();
    } else {
      shell->Stop();
    }
    ScriptPage page("");
    WindowSettings settings;
    settings.title = kTitle;
    settings.files = page.files();
    bool started = false;
    settings.onStartup = [&](const base::Context&) { started = true; };
    base::Error err;
    EXPECT_TRUE(runReturnsWithin(*shell, settings, std::chrono::seconds(20), &err))
        << "Run did not return after an early Stop";
    EXPECT_FALSE(err) << err.message();
    EXPECT_TRUE(started);
  }
}

// SIGTERM and SIGINT close the window as the operator would: a call that is running (a write, say)
// goes on to its end after the window has gone, and Run returns normally once it has.
TEST_F(WebKitGtkShellWindowTest, TerminationSignalsCloseTheWindowAndLetTheRunningCallFinish) {
  for (const int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    auto shell = NewWebKitGtkShell();
    ScriptPage page("App.Write();");
    std::promise<base::Context> startupCtx;
    std::shared_future<base::Context> windowLoop = startupCtx.get_future().share();
    std::atomic<bool> finished{false};
    std::atomic<bool> outlivedTheWindow{false};

    WindowSettings settings;
    settings.title = kTitle;
    settings.files = page.files();
    settings.onStartup = [&](const base::Context& ctx) { startupCtx.set_value(ctx); };
    settings.bound.name = "App";
    settings.bound.methods.push_back(
        {"Write", 0, [&](const std::vector<std::string>&) -> BoundResult {
           ::kill(::getpid(), sig);
           // The start-up context ends when the window's loop has ended.
           outlivedTheWindow = static_cast<bool>(windowLoop.get().Wait(std::chrono::seconds(20)));
           finished = true;
           return std::string();
         }});

    base::Error err;
    EXPECT_TRUE(runReturnsWithin(*shell, settings, std::chrono::seconds(60), &err));
    EXPECT_FALSE(err) << err.message();
    EXPECT_TRUE(finished) << "Run returned before the running call ended";
    EXPECT_TRUE(outlivedTheWindow) << "the signal did not close the window";
  }
  // Outside Run the signals have their default action again.
  struct sigaction now {};
  ASSERT_EQ(sigaction(SIGTERM, nullptr, &now), 0);
  EXPECT_EQ(now.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace mirvale::shell
