// The Windows window under Wine, where no WebView2 runtime can be installed: its start-up
// failures end Run with an error, and the host itself runs against a stand-in for the runtime
// (webview2_double_for_test.h) that raises the page's events and records what the host did.
#include "desktop/shell/webview2_shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "desktop/shell/webview2_double_for_test.h"

namespace mirvale::shell {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using test::FakeResponse;
using test::FakeWebView2;

constexpr char kOrigin[] = "https://app.mirvale.invalid";

// The file set that the resource test asks for. "/" is answered with index.html, which the host
// puts its bridge data and script in front of.
const StaticFile kFiles[] = {
    {"index.html", "text/html; charset=utf-8",
     "<!doctype html><html><head><meta charset=\"utf-8\"><script type=\"module\" "
     "src=\"/assets/index.1a2b3c4d.js\"></script></head><body></body></html>"},
    {"assets/index.1a2b3c4d.js", "text/javascript; charset=utf-8", "page();"},
};

// One window over the stand-in. `drive` runs on the start-up callback's thread once the host has
// set the web view up, with the window; the window is closed after it, as the operator would.
struct Window {
  // Declared before `shell`, whose initialiser calls fake.Creator(). Members are built in order
  // and destroyed in reverse, so the fake outlives the shell.
  FakeWebView2 fake;
  std::unique_ptr<Shell> shell = NewWebView2Shell(
      {.preflight = [] { return base::Error(); }, .createEnvironment = fake.Creator()});
  WindowSettings settings;

  Window() {
    // The "—" character checks that the title is widened, not truncated to ASCII.
    settings.title = "Mirvale — janela";
    settings.background = {.r = 0x12, .g = 0x34, .b = 0x56};
    settings.files = kFiles;
  }

  // WaitReady returns null when the start-up context ends first. `drive` is then skipped and no
  // close is posted, because the window is already going.
  base::Error Run(std::function<void(HWND)> drive) {
    settings.onStartup = [this, drive = std::move(drive)](const base::Context& ctx) {
      const HWND window = fake.WaitReady(ctx);
      if (window == nullptr) return;
      drive(window);
      // WM_CLOSE destroys the window and ends Run's loop, so the driver does not leave Run
      // hanging.
      PostMessageW(window, WM_CLOSE, 0, 0);
    };
    return shell->Run(settings);
  }
};

// Wine opens windows only on a display: these run under xvfb-run (shell_webview2_xvfb_test) and
// skip without one.
class WebView2WindowTest : public ::testing::Test {
 protected:
  // Opening a throwaway window detects the display. When the probe fails, the test is skipped
  // before any shell runs.
  void SetUp() override {
    const HWND probe = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                       nullptr, GetModuleHandleW(nullptr), nullptr);
    if (probe == nullptr) GTEST_SKIP() << "no display to open windows on";
    DestroyWindow(probe);
  }
};

// Needs no display: the pre-flight's error comes back verbatim, and onStartup never runs.
TEST(WebView2ShellTest, PreflightRefusalEndsRunBeforeAnyWindow) {
  std::atomic<int> started{0};
  auto shell = NewWebView2Shell(
      {.preflight = [] { return base::Error::New("declined"); }, .createEnvironment = {}});
  EXPECT_EQ(shell->Name(), "WebView2");
  WindowSettings settings;
  settings.onStartup = [&](const base::Context&) { ++started; };
  const base::Error err = shell->Run(settings);
  ASSERT_TRUE(err);
  EXPECT_EQ(err.message(), "declined");
  EXPECT_EQ(started, 0);
}

// An empty createEnvironment makes Run load the real loader, which fails without a runtime.
TEST_F(WebView2WindowTest, NoRuntimeEndsRunWithAnError) {
  // The SDK's loader sits beside this test; with no runtime it cannot create the environment.
  auto shell =
      NewWebView2Shell({.preflight = [] { return base::Error(); }, .createEnvironment = {}});
  WindowSettings settings;
  settings.title = "Mirvale";
  const base::Error err = shell->Run(settings);
  ASSERT_TRUE(err);
  EXPECT_THAT(err.message(), HasSubstr("webview2: the runtime could not be started"));
  // A second Run on the same shell behaves the same.
  EXPECT_TRUE(shell->Run(settings));
}

// Reads the class brush's colour. It returns 0 when there is no brush or it cannot be read.
COLORREF classBackground(HWND window) {
  LOGBRUSH brush{};
  const auto handle = reinterpret_cast<HBRUSH>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND));
  if (handle == nullptr || GetObjectW(handle, sizeof brush, &brush) != sizeof brush) return 0;
  return brush.lbColor;
}

// The two cases differ in colour, maximised and resizable, so a class left over from the first Run
// would show in the second.
TEST_F(WebView2WindowTest, SetsTheWebViewUpWithNothingOfABrowserAroundThePage) {
  // Twice in one process: a second window has its own background, not the first one's.
  static const struct {
    Colour colour;
    bool maximised;
    bool resizable;
  } cases[] = {
      {{.r = 0x12, .g = 0x34, .b = 0x56, .a = 255}, true, true},
      {{.r = 0xab, .g = 0xcd, .b = 0xef, .a = 255}, false, false},
  };
  for (const auto& [colour, maximised, resizable] : cases) {
    SCOPED_TRACE(maximised ? "maximised" : "restored");
    Window w;
    w.settings.background = colour;
    w.settings.maximised = maximised;
    w.settings.resizable = resizable;
    w.settings.width = 640;
    w.settings.height = 480;
    std::wstring title;
    COLORREF painted = 0;
    bool zoomed = false;
    bool sizable = false;
    RECT frame{}, work{};
    const base::Error err = w.Run([&](HWND window) {
      wchar_t buf[64] = {};
      GetWindowTextW(window, buf, 64);
      title = buf;
      painted = classBackground(window);
      zoomed = IsZoomed(window) != FALSE;
      sizable = (GetWindowLongPtrW(window, GWL_STYLE) & WS_THICKFRAME) != 0;
      WINDOWPLACEMENT placement{};
      placement.length = sizeof placement;
      GetWindowPlacement(window, &placement);
      frame = placement.rcNormalPosition;
      SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    });
    ASSERT_FALSE(err) << err.message();
    EXPECT_EQ(title, L"Mirvale — janela");
    EXPECT_EQ(painted, RGB(colour.r, colour.g, colour.b));
    EXPECT_EQ(zoomed, maximised);
    EXPECT_EQ(sizable, resizable);
    // The restored size, centred on the work area (the placement is relative to it).
    EXPECT_EQ(frame.right - frame.left, 640);
    EXPECT_EQ(frame.bottom - frame.top, 480);
    // The placement is relative to the work area, so a centred frame has left + right equal to the
    // work area's width. For example, a width of 1920 gives 640 + 1280 = 1920. The tolerance of 1
    // covers the odd pixel lost by integer division.
    EXPECT_LE(std::abs((frame.left + frame.right) - (work.right - work.left)), 1);
    EXPECT_LE(std::abs((frame.top + frame.bottom) - (work.bottom - work.top)), 1);
    const auto settings = w.fake.Settings();
    for (const char* name : {"AreDevToolsEnabled", "AreDefaultContextMenusEnabled",
                             "IsStatusBarEnabled", "AreBrowserAcceleratorKeysEnabled"}) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(settings.contains(name));
      EXPECT_FALSE(settings.at(name));
    }
    ASSERT_TRUE(w.fake.HasBackground());
    const COREWEBVIEW2_COLOR c = w.fake.Background();
    // COREWEBVIEW2_COLOR holds alpha first. The host always puts 255 there.
    EXPECT_EQ((std::array<int, 4>{c.A, c.R, c.G, c.B}),
              (std::array<int, 4>{255, colour.r, colour.g, colour.b}));
    EXPECT_THAT(w.fake.Filters(), ElementsAre(std::string(kOrigin) + "/*"));
    EXPECT_THAT(w.fake.Navigations(), ElementsAre(std::string(kOrigin) + "/"));
    // Closed records the host's Close on the controller at the end of runWindow.
    EXPECT_TRUE(w.fake.Closed());
    EXPECT_THAT(w.fake.Breaches(), IsEmpty());
  }
}

TEST_F(WebView2WindowTest, AnswersThePagesRequestsFromTheFileSet) {
  Window w;
  // "ListUFs" must appear in the document's head, before the page's own <meta>.
  w.settings.bound = {"App", {{"ListUFs", 0, nullptr}}};
  static const struct {
    const char* method;
    std::string uri;
    bool answered;  // false: not the page's origin, so not the host's to answer
    int status;
  } cases[] = {
      {"GET", std::string(kOrigin) + "/", true, 200},
      {"GET", std::string(kOrigin) + "/assets/index.1a2b3c4d.js", true, 200},
      {"GET", std::string(kOrigin) + "/assets/missing.js", true, 404},
      {"POST", std::string(kOrigin) + "/", true, 405},
      {"GET", "https://example.com/", false, 0},
  };
  std::vector<FakeResponse> got;
  const base::Error err = w.Run([&](HWND) {
    // Request raises the event on the window's thread and returns once the host's handler has
    // returned.
    for (const auto& c : cases) got.push_back(w.fake.Request(c.method, c.uri));
  });
  ASSERT_FALSE(err) << err.message();
  ASSERT_EQ(got.size(), std::size(cases));
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(cases[i].method + std::string(" ") + cases[i].uri);
    EXPECT_EQ(got[i].answered, cases[i].answered);
    EXPECT_EQ(got[i].status, cases[i].status);
    // Error statuses (404, 405) carry no body.
    if (got[i].status >= 400) {
      EXPECT_EQ(got[i].body, "");
    }
  }
  // The document: the bridge's data and script first in its head, before the page's own.
  const std::string& doc = got[0].body;
  EXPECT_THAT(doc, StartsWith("<!doctype html><html><head><script type=\"application/json\""));
  EXPECT_LT(doc.find("\"ListUFs\""), doc.find("<meta charset"));
  EXPECT_LT(doc.find("window.chrome && window.chrome.webview"), doc.find("<meta charset"));
  EXPECT_THAT(got[0].headers, HasSubstr("Content-Security-Policy: "));
  EXPECT_THAT(got[0].headers, HasSubstr("Content-Type: text/html; charset=utf-8"));
  EXPECT_EQ(got[1].body, "page();");
  EXPECT_THAT(got[1].headers, HasSubstr("Content-Type: text/javascript; charset=utf-8"));
  EXPECT_EQ(got[0].reason, "OK");
  EXPECT_EQ(got[3].reason, "Method Not Allowed");
  EXPECT_THAT(w.fake.Breaches(), IsEmpty());
}

TEST_F(WebView2WindowTest, KeepsThePageOnItsOriginAndInOneWindow) {
  Window w;
  static const struct {
    std::string uri;
    bool cancelled;
  } cases[] = {
      {std::string(kOrigin) + "/", false},   {std::string(kOrigin) + "/index.html?x=1", false},
      {"https://example.com/", true},        {std::string(kOrigin) + ".example.com/", true},
      {"http://app.mirvale.invalid/", true}, {"about:blank", true},
      {"file:///C:/windows/win.ini", true},
  };
  std::vector<bool> cancelled;
  bool newWindowRefused = false;
  const base::Error err = w.Run([&](HWND) {
    for (const auto& c : cases) cancelled.push_back(w.fake.NavigationCancelled(c.uri));
    newWindowRefused = w.fake.NewWindowRefused(std::string(kOrigin) + "/");
  });
  ASSERT_FALSE(err) << err.message();
  ASSERT_EQ(cancelled.size(), std::size(cases));
  for (std::size_t i = 0; i < cancelled.size(); ++i) {
    EXPECT_EQ(cancelled[i], cases[i].cancelled) << cases[i].uri;
  }
  EXPECT_TRUE(newWindowRefused);
  EXPECT_THAT(w.fake.Breaches(), IsEmpty());
}

// Waits for `ready` without a deadline that a slow machine could miss; the test's own timeout
// ends a host that never gets there.
void await(const std::shared_future<void>& ready) { ready.wait(); }

// Slow blocks until released, while Echo answers at once and id 3 is refused for having one
// argument. The answers must therefore arrive as 2 and 3 first, then 1.
TEST_F(WebView2WindowTest, RunsEachCallOnItsOwnThreadAndAnswersInOrderOfCompletion) {
  Window w;
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::mutex mu;
  std::set<std::thread::id> callThreads;
  const auto note = [&] {
    std::lock_guard lock(mu);
    callThreads.insert(std::this_thread::get_id());
  };
  w.settings.bound = {"App",
                      {{"Slow", 0,
                        [&](const std::vector<std::string>&) -> BoundResult {
                          note();
                          await(released);
                          return std::string("lento");
                        }},
                       {"Echo", 2, [&](const std::vector<std::string>& a) -> BoundResult {
                          note();
                          return a[0] + a[1];
                        }}}};
  std::vector<std::string> early, all;
  const base::Error err = w.Run([&](HWND) {
    w.fake.PageSends(R"({"id":1,"method":"Slow","args":[]})");
    // The "ç" checks that the answer keeps non-ASCII text through narrowing and widening.
    w.fake.PageSends(R"({"id":2,"method":"Echo","args":["a","ç"]})");
    w.fake.PageSends(R"({"id":3,"method":"Echo","args":["a"]})");
    // The order of these two is not fixed, hence the sort below.
    early = w.fake.WaitMessages(2);  // the quick call and the refused one, while Slow waits
    release.set_value();
    all = w.fake.WaitMessages(3);
  });
  ASSERT_FALSE(err) << err.message();
  ASSERT_EQ(early.size(), 2u);
  std::sort(early.begin(), early.end());
  EXPECT_EQ(early[0], R"({"id":2,"result":"aç"})");
  EXPECT_THAT(early[1], StartsWith(R"({"id":3,"error":")"));
  ASSERT_EQ(all.size(), 3u);
  // Slow answers last, only after `release` lets it return.
  EXPECT_EQ(all[2], R"({"id":1,"result":"lento"})");
  {
    std::lock_guard lock(mu);
    // Only Slow and Echo id 2 reach note(), since the refused call runs nothing. Two distinct ids
    // show that each call had its own thread.
    EXPECT_EQ(callThreads.size(), 2u);
    EXPECT_FALSE(callThreads.contains(std::this_thread::get_id()));  // not the window's thread
  }
  EXPECT_THAT(w.fake.Breaches(), IsEmpty());
}

// Closing the window while a call runs: Run waits for the call, and its answer, which has no page
// left to go to, is dropped rather than posted to a closed web view.
TEST_F(WebView2WindowTest, ACallInFlightWhenTheWindowClosesFinishesBeforeRunReturns) {
  Window w;
  std::promise<HWND> entered;
  std::atomic<bool> finished{false};
  w.settings.bound = {"App", {{"Slow", 0, [&](const std::vector<std::string>&) -> BoundResult {
                                 // Uses the default context, since the call's thread has none of
                                 // its own.
                                 const HWND window = w.fake.WaitReady();
                                 entered.set_value(window);
                                 while (IsWindow(window)) std::this_thread::yield();
                                 finished = true;
                                 return std::string("tarde");
                               }}}};
  const base::Error err = w.Run([&](HWND) {
    w.fake.PageSends(R"({"id":1,"method":"Slow","args":[]})");
    entered.get_future().wait();
    // Closes the window while Slow still runs. Run returns only after the bridge's Shutdown has
    // waited for the call.
    w.shell->Stop();
  });
  ASSERT_FALSE(err) << err.message();
  EXPECT_TRUE(finished);
  // Slow's answer came with no window left, so nothing reached the page.
  EXPECT_THAT(w.fake.Messages(), IsEmpty());
  EXPECT_TRUE(w.fake.Closed());
  EXPECT_THAT(w.fake.Breaches(), IsEmpty());
}

TEST_F(WebView2WindowTest, EveryWayOfClosingEndsRun) {
  static const struct {
    const char* name;
    // Each case is a capture-less lambda, which converts to this function pointer.
    void (*close)(Shell&, HWND);
  } cases[] = {
      {"the window closed", [](Shell&, HWND window) { PostMessageW(window, WM_CLOSE, 0, 0); }},
      {"Stop", [](Shell& shell, HWND) { shell.Stop(); }},
      {"Stop from another thread",
       [](Shell& shell, HWND) { std::thread([&shell] { shell.Stop(); }).join(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    std::atomic<int> started{0};
    w.settings.onStartup = [&](const base::Context& ctx) {
      ++started;
      if (const HWND window = w.fake.WaitReady(ctx)) c.close(*w.shell, window);
    };
    const base::Error err = w.shell->Run(w.settings);
    EXPECT_FALSE(err) << err.message();
    // The start-up callback runs exactly once per Run.
    EXPECT_EQ(started, 1);
    EXPECT_TRUE(w.fake.Closed());
    EXPECT_THAT(w.fake.Breaches(), IsEmpty());
  }
  // A Stop before Run ends the next Run as soon as it has started.
  Window w;
  // The flag set here makes the Run close its window as soon as it is shown. Run then clears the
  // flag and returns no error.
  w.shell->Stop();
  EXPECT_FALSE(w.shell->Run(w.settings));
}

TEST_F(WebView2WindowTest, AWebViewThatFailsEndsRunWithAnError) {
  static const struct {
    const char* name;
    void (*fail)(FakeWebView2&);
    const char* error;
  } cases[] = {
      {"no environment", [](FakeWebView2& f) { f.FailEnvironment(E_FAIL); },
       "webview2: the runtime could not be started: 0x80004005"},
      {"no controller", [](FakeWebView2& f) { f.FailController(E_ACCESSDENIED); },
       "webview2: the web view could not be created: 0x80070005"},
      {"the process failed", [](FakeWebView2&) {},
       "shell: the web view's process ended unexpectedly"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Window w;
    c.fail(w.fake);
    // Only this case raises an event after start-up; the other two fail during creation.
    const bool dies = std::string(c.name) == "the process failed";
    w.settings.onStartup = [&](const base::Context& ctx) {
      // The fake raises ProcessFailed on the window thread. The host's handler calls fail, which
      // closes the window.
      if (dies && w.fake.WaitReady(ctx) != nullptr) w.fake.ProcessFails();
    };
    const base::Error err = w.shell->Run(w.settings);
    // Every case must end Run with its error and no breach of the SDK's rules.
    ASSERT_TRUE(err);
    EXPECT_EQ(err.message(), c.error);
    EXPECT_THAT(w.fake.Breaches(), IsEmpty());
  }
}

}  // namespace
}  // namespace mirvale::shell
