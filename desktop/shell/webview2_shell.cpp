/*
 * Runs the page in a Win32 window holding a WebView2, on the thread that calls Run. Run does the
 * pre-flight, gets an environment creator (the option, or the loader's entry point), starts COM
 * and hands over to runWindow, which opens the window and runs its message loop. Creation is a
 * chain of callbacks: the environment arrives in onEnvironment, which asks for the controller, and
 * onController sets the view up, registers its handlers and navigates. The window procedure and
 * every callback share one Session on runWindow's stack. fail keeps the first error and destroys
 * the window, which ends the loop, and Stop reaches the loop through Control.
 */
#include "desktop/shell/webview2_shell.h"

// clang-format off
#include <windows.h>
#include <shlwapi.h>
#include <WebView2.h>
// clang-format on

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <type_traits>
#include <utility>

#include "desktop/shell/page_resources.h"
#include "desktop/shell/runtime_steps_win32.h"
#include "desktop/shell/startup_thread.h"
#include "desktop/shell/web_message_bridge.h"
#include "internal/base/win32.h"

namespace mirvale::shell {
namespace {

// Registered at the start of each Run and unregistered at its end, so only one Run at a time can
// hold the class.
constexpr wchar_t kWindowClass[] = L"MirvaleWebView2Window";
// Posted only when the queue goes from empty to one answer; one such message drains everything
// queued by the time it is handled.
constexpr UINT kAnswerMessage = WM_APP + 1;  // answers are waiting in the session's queue

using CreateEnvironmentFn =
    HRESULT(STDAPICALLTYPE*)(PCWSTR, PCWSTR, ICoreWebView2EnvironmentOptions*,
                             ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);

// Owns exactly one reference to the pointer it holds and releases it on reset or destruction. It
// can be moved but not copied, so each reference has a single owner.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ~ComPtr() { reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  // Releases what is held before handing out the slot, so a call that fills it hands its returned
  // reference over to this pointer.
  T** put() {
    reset();
    return &p_;
  }
  // AddRef comes before reset so that assigning the pointer already held cannot drop its count to
  // zero and delete it in between. The caller keeps its own reference.
  void assign(T* p) {
    if (p != nullptr) p->AddRef();
    reset();
    p_ = p;
  }
  void reset() {
    if (p_ != nullptr) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

// One COM callback object around a function: the handler interfaces all have one Invoke. It
// answers QueryInterface for its own interface too, as COM's rules ask. COM interfaces have no
// virtual destructor; the object deletes itself as what it is.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
template <class I, class... Args>
class Handler final : public I {
 public:
  // The count starts at 1, and handler() gives that first reference to its ComPtr.
  Handler(const IID& iid, std::function<HRESULT(Args...)> f) : iid_(iid), f_(std::move(f)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == iid_) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  // Works from the value the atomic decrement returns, because refs_ must not be read once the
  // object may have been deleted.
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return f_(args...); }

 private:
  const IID iid_;
  std::function<HRESULT(Args...)> f_;
  std::atomic<ULONG> refs_{1};
};
#pragma GCC diagnostic pop

// type_identity_t keeps `f` out of deduction, so Args comes only from the explicit template
// arguments and a lambda converts to that std::function. Callers pass `.get()` of the temporary,
// and the temporary releases its reference at the end of the full expression. By COM's rules, an
// object that keeps the handler adds a reference of its own.
template <class I, class... Args>
ComPtr<I> handler(const IID& iid, std::type_identity_t<std::function<HRESULT(Args...)>> f) {
  ComPtr<I> p;
  *p.put() = new Handler<I, Args...>(iid, std::move(f));
  return p;
}

// Shows an HRESULT as eight hex digits, for example E_FAIL as "0x80004005". Those 10 characters
// and the NUL fit in the 16-byte buffer.
std::string hex(HRESULT hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08lX", static_cast<unsigned long>(hr));
  return buf;
}

// Keeps the DLL loaded for as long as `create` may be called. In Run it is declared before
// runWindow starts and is destroyed only after runWindow has returned.
class Loader {
 public:
  ~Loader() {
    if (module_ != nullptr) FreeLibrary(module_);
  }
  base::Error Load() {
    const auto path = LoaderBesideProgram();
    // With an absolute path, this flag makes Windows search for the DLL's own dependencies in the
    // DLL's folder.
    module_ = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module_ == nullptr) {
      return base::Win32PathError("load", base::Narrow(path.native()), GetLastError());
    }
    // GetProcAddress returns FARPROC. The cast goes through void* to reach the typed function
    // pointer.
    create = reinterpret_cast<CreateEnvironmentFn>(reinterpret_cast<void*>(
        GetProcAddress(module_, "CreateCoreWebView2EnvironmentWithOptions")));
    if (create == nullptr) {
      return base::Error::New(
          "webview2: the loader has no CreateCoreWebView2EnvironmentWithOptions");
    }
    return {};
  }
  CreateEnvironmentFn create = nullptr;

 private:
  HMODULE module_ = nullptr;
};

// What the window procedure and the web view's callbacks share during one Run. Window thread only,
// but for `hwnd`, which Stop reads under the control's lock.
struct Session {
  // Points at Run's argument, which outlives the Session.
  const WindowSettings* settings = nullptr;
  std::unique_ptr<PageResources> resources;
  std::unique_ptr<WebMessageBridge> bridge;
  ComPtr<ICoreWebView2Environment> environment;
  ComPtr<ICoreWebView2Controller> controller;
  ComPtr<ICoreWebView2> view;
  // Set to null in WM_DESTROY. The callbacks check it to learn that the window has gone.
  HWND hwnd = nullptr;
  // Only the first error is kept (see fail). An empty error means the Run succeeded.
  base::Error failure;
  // Answers from the call threads wait here for the window thread, which a message wakes. The
  // queue, not the message, owns them: nothing is lost with a window that goes meanwhile.
  std::mutex answersMu;
  std::deque<std::string> answers;  // guarded by answersMu
  // While this is null the bridge's callback drops answers instead of queueing them.
  HWND answerTarget = nullptr;      // guarded by answersMu; set while the window exists
};

// Lives in the shell across Runs. `stop` lets a Stop that comes before the window exists take
// effect once it does.
struct Control {
  std::mutex mu;
  bool stop = false;    // guarded by mu
  HWND hwnd = nullptr;  // guarded by mu
};

// A second failure keeps the first error. It finds hwnd already null, because WM_DESTROY clears it
// during the first DestroyWindow, so the window is not destroyed twice. Destroying the window
// posts the quit message that ends Run's loop.
void fail(Session& s, base::Error err) {
  if (!s.failure) s.failure = std::move(err);
  if (s.hwnd != nullptr) DestroyWindow(s.hwnd);
}

// WM_SIZE can arrive before the controller exists. onController calls this once more when it has
// one.
void resize(Session& s) {
  if (s.controller.get() == nullptr) return;
  RECT r{};
  GetClientRect(s.hwnd, &r);
  s.controller->put_Bounds(r);
}

// Always returns S_OK. If the request cannot be read, no response is put. A missing URI or method
// reaches Answer as an empty string. SHCreateMemStream copies the body, so the stream does not
// depend on `a` outliving it.
HRESULT answerResource(Session& s, ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(request.put()))) return S_OK;
  LPWSTR uri = nullptr;
  LPWSTR method = nullptr;
  request->get_Uri(&uri);
  request->get_Method(&method);
  const ResourceAnswer a = s.resources->Answer(method != nullptr ? base::Narrow(method) : "",
                                               uri != nullptr ? base::Narrow(uri) : "");
  CoTaskMemFree(uri);
  CoTaskMemFree(method);
  ComPtr<IStream> body;
  *body.put() = SHCreateMemStream(reinterpret_cast<const BYTE*>(a.body.data()),
                                  static_cast<UINT>(a.body.size()));
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(s.environment->CreateWebResourceResponse(
          body.get(), a.status, base::Widen(a.reason).c_str(), base::Widen(a.headers).c_str(),
          response.put()))) {
    args->put_Response(response.get());
  }
  return S_OK;
}

// The settings of the window's web view: nothing of a browser's own around the page.
void configure(ICoreWebView2* view) {
  ComPtr<ICoreWebView2Settings> settings;
  if (FAILED(view->get_Settings(settings.put()))) return;
  settings->put_AreDevToolsEnabled(FALSE);
  settings->put_AreDefaultContextMenusEnabled(FALSE);
  settings->put_IsStatusBarEnabled(FALSE);
  settings->put_IsZoomControlEnabled(FALSE);
  // Settings3 may not be supported. Without it the browser's accelerator keys keep the runtime's
  // default.
  ComPtr<ICoreWebView2Settings3> settings3;
  if (SUCCEEDED(settings->QueryInterface(IID_ICoreWebView2Settings3,
                                         reinterpret_cast<void**>(settings3.put())))) {
    settings3->put_AreBrowserAcceleratorKeysEnabled(FALSE);
  }
}

// Runs on the window thread once the controller exists, or has failed to be created. Every outcome
// returns S_OK; errors go through fail.
HRESULT onController(Session& s, HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || controller == nullptr) {
    fail(s, base::Error::New("webview2: the web view could not be created: " + hex(result)));
    return S_OK;
  }
  // When the window closed first, the controller is not kept. There is then nothing for runWindow
  // to Close.
  if (s.hwnd == nullptr) return S_OK;  // the window closed meanwhile
  // The callback's pointer is borrowed, so the Session takes its own reference.
  s.controller.assign(controller);
  if (FAILED(controller->get_CoreWebView2(s.view.put()))) {
    fail(s, base::Error::New("webview2: the web view could not be created"));
    return S_OK;
  }
  // COREWEBVIEW2_COLOR is ordered A, R, G, B. The alpha is always 255, whatever the Colour holds,
  // so the default background is opaque.
  const Colour& c = s.settings->background;
  ComPtr<ICoreWebView2Controller2> controller2;
  if (SUCCEEDED(controller->QueryInterface(IID_ICoreWebView2Controller2,
                                           reinterpret_cast<void**>(controller2.put())))) {
    controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{255, c.r, c.g, c.b});
  }
  configure(s.view.get());
  resize(s);
  EventRegistrationToken token{};
  const std::wstring filter = base::Widen(std::string(kPageOrigin) + "/*");
  s.view->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  // The handlers capture the Session by reference. runWindow closes the controller and releases
  // the view before `s` goes out of scope.
  s.view->add_WebResourceRequested(
      handler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
              ICoreWebView2WebResourceRequestedEventArgs*>(
          IID_ICoreWebView2WebResourceRequestedEventHandler,
          [&s](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            return answerResource(s, args);
          })
          .get(),
      &token);
  s.view->add_WebMessageReceived(
      handler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
              ICoreWebView2WebMessageReceivedEventArgs*>(
          IID_ICoreWebView2WebMessageReceivedEventHandler,
          [&s](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            LPWSTR text = nullptr;
            // TryGetWebMessageAsString fails for messages that are not strings, and those are
            // ignored. The text that is freed is null in that case.
            if (SUCCEEDED(args->TryGetWebMessageAsString(&text)) && text != nullptr) {
              s.bridge->OnMessage(base::Narrow(text));
            }
            CoTaskMemFree(text);
            return S_OK;
          })
          .get(),
      &token);
  // The page stays on its own origin and opens no windows.
  s.view->add_NavigationStarting(
      handler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
              ICoreWebView2NavigationStartingEventArgs*>(
          IID_ICoreWebView2NavigationStartingEventHandler,
          [](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            LPWSTR uri = nullptr;
            args->get_Uri(&uri);
            const std::string u = uri != nullptr ? base::Narrow(uri) : "";
            CoTaskMemFree(uri);
            if (!u.starts_with(std::string(kPageOrigin) + "/")) args->put_Cancel(TRUE);
            return S_OK;
          })
          .get(),
      &token);
  s.view->add_NewWindowRequested(
      handler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
              ICoreWebView2NewWindowRequestedEventArgs*>(
          IID_ICoreWebView2NewWindowRequestedEventHandler,
          [](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            // Handled with no NewWindow given means no window opens, and the page's request gets
            // none.
            args->put_Handled(TRUE);
            return S_OK;
          })
          .get(),
      &token);
  s.view->add_ProcessFailed(
      handler<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*,
              ICoreWebView2ProcessFailedEventArgs*>(
          IID_ICoreWebView2ProcessFailedEventHandler,
          [&s](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*) {
            fail(s, base::Error::New("shell: the web view's process ended unexpectedly"));
            return S_OK;
          })
          .get(),
      &token);
  // StartUri is the origin's root (the tests see origin + "/"). Its request comes back through the
  // filter registered above.
  s.view->Navigate(base::Widen(PageResources::StartUri()).c_str());
  return S_OK;
}

// Called with the environment or its failure. It asks for the controller, parented to the window.
HRESULT onEnvironment(Session& s, HRESULT result, ICoreWebView2Environment* environment) {
  if (FAILED(result) || environment == nullptr) {
    fail(s, base::Error::New("webview2: the runtime could not be started: " + hex(result)));
    return S_OK;
  }
  // The window has gone, so no controller is asked for and the environment is not kept.
  if (s.hwnd == nullptr) return S_OK;
  s.environment.assign(environment);
  const HRESULT hr = environment->CreateCoreWebView2Controller(
      s.hwnd, handler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                      ICoreWebView2Controller*>(
                  IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
                  [&s](HRESULT r, ICoreWebView2Controller* c) { return onController(s, r, c); })
                  .get());
  // A failure can come back here at once or later to onController. Both go through fail, which
  // keeps whichever error came first.
  if (FAILED(hr))
    fail(s, base::Error::New("webview2: the web view could not be created: " + hex(hr)));
  return S_OK;
}

LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // GWLP_USERDATA stays zero until WM_NCCREATE sets it, so messages before that see a null
  // Session.
  auto* s = reinterpret_cast<Session*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_NCCREATE: {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lp);
      // lpCreateParams is the &s that runWindow passed to CreateWindowExW.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      // Falls through to DefWindowProcW, whose answer to WM_NCCREATE lets creation go on.
      break;
    }
    case WM_SIZE:
      if (s != nullptr) resize(*s);
      return 0;
    case kAnswerMessage: {
      if (s == nullptr) return 0;
      // The swap empties the queue under the lock, so the next answer posts a new wake-up. The
      // posting to the page then runs without the lock held, so call threads are not kept waiting
      // on it.
      std::deque<std::string> ready;
      {
        std::lock_guard lock(s->answersMu);
        ready.swap(s->answers);
      }
      // Without a view, the answers already taken are dropped.
      if (s->view.get() == nullptr) return 0;
      for (const std::string& answer : ready) {
        s->view->PostWebMessageAsString(base::Widen(answer).c_str());
      }
      return 0;
    }
    // Order of teardown: clearing hwnd stops the callbacks, a null answerTarget stops new answers,
    // clearing the queue drops the ones waiting, and the quit message ends runWindow's loop.
    case WM_DESTROY:
      if (s != nullptr) {
        s->hwnd = nullptr;
        std::lock_guard lock(s->answersMu);
        s->answerTarget = nullptr;
        s->answers.clear();
      }
      PostQuitMessage(0);
      return 0;
    default: break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class WebView2ShellImpl final : public Shell {
 public:
  // An empty preflight is replaced here, so Run always has one to call.
  explicit WebView2ShellImpl(WebView2Options options) : options_(std::move(options)) {
    if (!options_.preflight) options_.preflight = EnsureRuntimeOnThisMachine;
  }
  std::string_view Name() const override { return "WebView2"; }

  // Safe to call from any thread. WM_CLOSE is posted so the close happens on the window's thread.
  // Before the window exists, only the flag is set.
  void Stop() override {
    std::lock_guard lock(control_.mu);
    control_.stop = true;
    if (control_.hwnd != nullptr) PostMessageW(control_.hwnd, WM_CLOSE, 0, 0);
  }

  // Errors from the pre-flight, the loader and COM all end Run before any window exists.
  base::Error Run(const WindowSettings& settings) override {
    if (base::Error err = options_.preflight()) return err;
    Loader loader;
    CreateEnvironment create = options_.createEnvironment;
    if (!create) {
      if (base::Error err = loader.Load()) return err;
      // Captures the loader by reference. The loader outlives this lambda's only use, inside
      // runWindow.
      create = [&loader](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) {
        return loader.create(nullptr, nullptr, nullptr, done);
      };
    }
    // A single-threaded apartment on this thread, which also runs the window and the view's
    // callbacks.
    const HRESULT co = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(co)) return base::Error::New("webview2: COM could not start: " + hex(co));
    const base::Error err = runWindow(settings, create);
    // Comes after runWindow has released every COM pointer in its Session.
    CoUninitialize();
    {
      std::lock_guard lock(control_.mu);
      // Clears the flag so that a Stop aimed at this Run does not end the next one.
      control_.stop = false;
    }
    return err;
  }

 private:
  using CreateEnvironment = decltype(WebView2Options::createEnvironment);

  // Returns the first error recorded in the Session, or none when the window was simply closed.
  base::Error runWindow(const WindowSettings& settings, const CreateEnvironment& create) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const Colour& c = settings.background;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = windowProc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
    // Deleted with the class on both ways out of this method: the failed window and the end of the
    // loop.
    wc.hbrBackground = CreateSolidBrush(RGB(c.r, c.g, c.b));
    wc.lpszClassName = kWindowClass;
    // Registered for this Run only (unregistered at its end), so that the class has this Run's
    // background brush and not a previous Run's, deleted since.
    RegisterClassExW(&wc);

    // Everything that captured &s (the bridge's callback and the view's handlers) must be shut
    // down or released before this method returns.
    Session s;
    s.settings = &settings;
    s.resources = std::make_unique<PageResources>(settings.files, settings.bound);
    // Answers come from the call threads; the window thread hands them to the page.
    s.bridge = std::make_unique<WebMessageBridge>(settings.bound, [&s](std::string answer) {
      std::lock_guard lock(s.answersMu);
      if (s.answerTarget == nullptr) return;
      s.answers.push_back(std::move(answer));
      // One wake-up for a queue that was empty; the window takes everything queued by then.
      if (s.answers.size() == 1) PostMessageW(s.answerTarget, kAnswerMessage, 0, 0);
    });

    DWORD style = WS_OVERLAPPEDWINDOW;
    // A window that is not resizable has no sizing border and no maximise box.
    if (!settings.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME | WS_MAXIMIZEBOX);
    // Centred on the primary screen's work area at the restored size.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // For example, a work area 0..1920 wide and a width of 640 give x = (1920 - 640) / 2 = 640.
    const int x = work.left + ((work.right - work.left) - settings.width) / 2;
    const int y = work.top + ((work.bottom - work.top) - settings.height) / 2;
    SetLastError(ERROR_SUCCESS);  // CreateWindowExW does not always say why it failed
    s.hwnd = CreateWindowExW(0, kWindowClass, base::Widen(settings.title).c_str(), style, x, y,
                             settings.width, settings.height, nullptr, nullptr, instance, &s);
    // An empty error code is taken to mean that no display is available.
    if (s.hwnd == nullptr) {
      const DWORD code = GetLastError();
      UnregisterClassW(kWindowClass, instance);
      DeleteObject(wc.hbrBackground);
      if (code == ERROR_SUCCESS) {
        return base::Error::New("webview2: the window could not be created (no display?)");
      }
      return base::Error::Wrap("webview2: the window could not be created", base::Win32Error(code));
    }
    {
      // Set only now that the window exists. Answers sent before this were dropped by the bridge's
      // callback.
      std::lock_guard lock(s.answersMu);
      s.answerTarget = s.hwnd;
    }
    // The window is published and the flag read under one lock. A Stop either sees the window and
    // posts WM_CLOSE, or set the flag earlier and is caught here.
    bool stopEarly = false;
    {
      std::lock_guard lock(control_.mu);
      control_.hwnd = s.hwnd;
      stopEarly = control_.stop;
    }
    ShowWindow(s.hwnd, settings.maximised ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
    // DefWindowProcW answers WM_CLOSE by destroying the window, so Run ends without any page.
    if (stopEarly) PostMessageW(s.hwnd, WM_CLOSE, 0, 0);

    // No profile folder given: the runtime keeps its profile beside the program
    // ("mirvale.exe.WebView2"), in the per-user installation's folder, which its user can write.
    const HRESULT hr =
        create(handler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                       ICoreWebView2Environment*>(
                   IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
                   [&s](HRESULT r, ICoreWebView2Environment* e) { return onEnvironment(s, r, e); })
                   .get());
    // A failure that comes back at once here has the same message as one reported to
    // onEnvironment.
    if (FAILED(hr))
      fail(s, base::Error::New("webview2: the runtime could not be started: " + hex(hr)));

    // The start-up callback runs on its own thread while this thread pumps messages. It is started
    // only once creation is under way.
    StartupThread startup;
    if (base::Error err = startup.Start(settings.onStartup)) fail(s, err);

    MSG msg;
    // GetMessageW returns 0 after the quit message and -1 on error, and both end the loop.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    {
      // From here on, Stop sets only the flag, which Run clears before returning.
      std::lock_guard lock(control_.mu);
      control_.hwnd = nullptr;
    }
    // The calls in flight finish; their answers have no page to go to.
    s.bridge->Shutdown();
    startup.Stop();
    // The controller is closed before the references are released, view first, and all of this
    // happens before Run calls CoUninitialize.
    if (s.controller.get() != nullptr) s.controller->Close();
    s.view.reset();
    s.controller.reset();
    s.environment.reset();
    // The window is gone by now, so the class and its brush can go.
    UnregisterClassW(kWindowClass, instance);
    DeleteObject(wc.hbrBackground);
    return s.failure;
  }

  WebView2Options options_;
  Control control_;
};

}  // namespace

std::unique_ptr<Shell> NewWebView2Shell(WebView2Options options) {
  return std::make_unique<WebView2ShellImpl>(std::move(options));
}

}  // namespace mirvale::shell
