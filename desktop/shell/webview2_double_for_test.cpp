#include "desktop/shell/webview2_double_for_test.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <initializer_list>
#include <utility>

#include "internal/base/win32.h"

namespace mirvale::shell::test {
namespace {

// windowProc runs the task and frees it; the destructor frees any that are still queued.
constexpr UINT kTaskMessage = WM_APP + 7;  // lParam: a std::function<void()>* the pump owns
// Registered once per process; every later fake reuses the same class.
constexpr wchar_t kPumpClass[] = L"MirvaleFakeWebView2Pump";

// An owning COM pointer: Release on destruction, AddRef on copy.
template <class T>
class Ref {
 public:
  // An empty Ref holds null and releases nothing.
  Ref() = default;
  // Takes over a reference the caller already owns, with no AddRef: a freshly made Unknown object
  // (which starts at one) or a pointer from QueryInterface.
  static Ref adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  // Adds a reference of its own, so the caller keeps the one it had; null gives an empty Ref.
  static Ref share(T* p) {
    if (p != nullptr) p->AddRef();
    return adopt(p);
  }
  // Each copy holds its own reference, released by its own destructor.
  Ref(const Ref& other) : p_(other.p_) {
    if (p_ != nullptr) p_->AddRef();
  }
  // The moved-from Ref is left empty, so only one of the two releases.
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  // Taken by value and swapped: the old pointer leaves with `other` and is released at the end of
  // this call, which also makes self-assignment harmless.
  Ref& operator=(Ref other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }
  // Releases the one reference this Ref owns.
  ~Ref() {
    if (p_ != nullptr) p_->Release();
  }
  // Borrowed: the caller gets no reference and must not Release it.
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  // True when the Ref holds an object.
  explicit operator bool() const { return p_ != nullptr; }
  // For an out parameter: the caller receives its own reference.
  T* share() const {
    // An empty Ref hands out null without touching any count.
    if (p_ != nullptr) p_->AddRef();
    return p_;
  }

 private:
  // Owns exactly one reference when non-null.
  T* p_ = nullptr;
};

// What COM asks of a handler the caller keeps: it answers for its own interface, and the
// reference kept is one it gave.
template <class H>
HRESULT keep(H* handler, REFIID iid, Ref<H>& out) {
  // A null handler is refused before anything is asked of it.
  if (handler == nullptr) return E_INVALIDARG;
  void* got = nullptr;
  // QueryInterface both checks that the handler answers for `iid` and gives the reference that is
  // kept.
  const HRESULT hr = handler->QueryInterface(iid, &got);
  if (FAILED(hr)) return hr;
  // Adopted, not shared: QueryInterface already added the reference this Ref owns.
  out = Ref<H>::adopt(static_cast<H*>(got));
  return S_OK;
}

// Copies `text`, widened by base::Widen, into CoTaskMemAlloc memory, as COM out strings are handed
// over; the receiver frees it with CoTaskMemFree. Null when the allocation fails.
LPWSTR taskString(const std::string& text) {
  const std::wstring w = base::Widen(text);
  auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(wchar_t)));
  // The terminator is copied too: for "ab" that is three wide characters.
  if (out != nullptr) std::copy(w.c_str(), w.c_str() + w.size() + 1, out);
  return out;
}

// A null string reads as empty instead of being passed to base::Narrow.
std::string narrow(LPCWSTR text) { return text != nullptr ? base::Narrow(text) : std::string(); }

// '*' matches any run of characters, as the web view's resource filters do.
bool matches(std::string_view pattern, std::string_view text) {
  // Matched by recursion, one pattern character at a time. Example: "a*c" against "abbc": 'a'
  // matches, then '*' tries the rests "bbc", "bc", "c" and succeeds when "c" meets "c".
  if (pattern.empty()) return text.empty();
  if (pattern.front() == '*') {
    // The loop runs to text.size() inclusive, so '*' may also match an empty run: "a*" matches
    // "a".
    for (std::size_t i = 0; i <= text.size(); ++i) {
      if (matches(pattern.substr(1), text.substr(i))) return true;
    }
    return false;
  }
  // A literal character needs the same character at the front of the text; an empty text fails it.
  return !text.empty() && pattern.front() == text.front() &&
         matches(pattern.substr(1), text.substr(1));
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"
// Reference counting for one object of interface I (and the interfaces I derives from, whose
// IIDs it is given). COM interfaces have no virtual destructor: this base adds one, so the last
// Release deletes the object as what it is.
template <class I>
class Unknown : public I {
 public:
  // `iids` lists the interfaces answered besides IUnknown; QueryInterface refuses any other.
  explicit Unknown(std::initializer_list<IID> iids) : iids_(iids) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    // IUnknown is always answered, whatever the list holds.
    if (riid != IID_IUnknown && std::find(iids_.begin(), iids_.end(), riid) == iids_.end()) {
      return E_NOINTERFACE;
    }
    *out = static_cast<I*>(this);
    // The caller of QueryInterface receives a reference of its own.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() override {
    // The count is taken from the decrement itself, because after delete this the member is gone.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

 protected:
  // Protected, so only Release destroys these objects.
  virtual ~Unknown() = default;

 private:
  const std::vector<IID> iids_;
  // Starts at one, the creator's reference, which Ref::adopt takes over.
  std::atomic<ULONG> refs_{1};
};
#pragma GCC diagnostic pop

class View;

}  // namespace

// Held through shared_ptr by the fake and by every object it creates, so a view, controller or
// settings object the host still holds keeps the state alive after the fake is destroyed.
struct FakeWebView2::State {
  // Taken at construction, so the fake must be constructed on the thread that runs the shell's
  // window.
  DWORD thread = GetCurrentThreadId();  // the shell's window thread
  // Mutable so the const accessors can lock it.
  mutable std::mutex mu;
  // Notified by Navigate and by each message the host posts to the page; WaitReady and
  // WaitMessages wait on it.
  std::condition_variable changed;
  // Guarded by mu.
  HWND pump = nullptr;
  HWND parent = nullptr;
  // Set by the host's first Navigate; WaitReady waits for it.
  bool ready = false;
  // Set by the controller's Close.
  bool closed = false;
  // Tells a colour the host set apart from the zero colour left by default.
  bool hasBackground = false;
  COREWEBVIEW2_COLOR background{};
  std::vector<std::string> messages;
  std::vector<std::string> navigations;
  std::vector<std::string> filters;
  // Each entry names the method and what was wrong with the call, in the order they happened.
  std::vector<std::string> breaches;
  // The last value the host put, by setting name.
  std::map<std::string, bool> settings;
  // Window thread only.
  Ref<View> view;

  // Callable from any thread; it takes the lock itself.
  void breach(std::string what) {
    std::lock_guard lock(mu);
    breaches.push_back(std::move(what));
  }
  // The SDK's objects belong to the thread that created them.
  bool onThread(const char* method) {
    // A call on the window thread passes; any other records a breach and returns false, and the
    // caller then answers with an error HRESULT.
    if (GetCurrentThreadId() == thread) return true;
    breach(std::string(method) + " called from another thread");
    return false;
  }
  // The task is moved to the heap: once posted, ownership passes to the message, which windowProc
  // or the destructor frees; when posting fails it is freed here. Returns whether it was posted.
  bool post(std::function<void()> task) {
    auto* owned = new std::function<void()>(std::move(task));
    // The lock spans the post, so a post either lands before the destructor clears pump (and is
    // then run or drained) or fails and is freed here.
    std::lock_guard lock(mu);
    if (pump != nullptr && PostMessageW(pump, kTaskMessage, 0, reinterpret_cast<LPARAM>(owned))) {
      return true;
    }
    // Not posted: the task is destroyed unrun, which also destroys whatever it captured.
    delete owned;
    return false;
  }
};

namespace {

using State = FakeWebView2::State;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

// Answers for all three settings interfaces; each put the host makes is recorded by name so a test
// can check what was switched on or off.
class Settings final : public Unknown<ICoreWebView2Settings3> {
 public:
  explicit Settings(std::shared_ptr<State> st)
      : Unknown(
            {IID_ICoreWebView2Settings, IID_ICoreWebView2Settings2, IID_ICoreWebView2Settings3}),
        st_(std::move(st)) {}
  // Each put goes through put: thread check first, then the value recorded as true or false.
  HRESULT STDMETHODCALLTYPE put_AreDevToolsEnabled(BOOL v) override {
    return put("AreDevToolsEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE put_AreDefaultContextMenusEnabled(BOOL v) override {
    return put("AreDefaultContextMenusEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE put_IsStatusBarEnabled(BOOL v) override {
    return put("IsStatusBarEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE put_IsZoomControlEnabled(BOOL v) override {
    return put("IsZoomControlEnabled", v);
  }
  HRESULT STDMETHODCALLTYPE put_AreBrowserAcceleratorKeysEnabled(BOOL v) override {
    return put("AreBrowserAcceleratorKeysEnabled", v);
  }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE get_AreBrowserAcceleratorKeysEnabled(BOOL*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_UserAgent(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_UserAgent(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsScriptEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsScriptEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsWebMessageEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsWebMessageEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreDefaultScriptDialogsEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreDefaultScriptDialogsEnabled(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsStatusBarEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreDevToolsEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreDefaultContextMenusEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_AreHostObjectsAllowed(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_AreHostObjectsAllowed(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsZoomControlEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsBuiltInErrorPageEnabled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsBuiltInErrorPageEnabled(BOOL) override { return E_NOTIMPL; }

 private:
  // A call from the wrong thread records nothing but the breach.
  HRESULT put(const char* name, BOOL v) {
    if (!st_->onThread(name)) return RPC_E_WRONG_THREAD;
    std::lock_guard lock(st_->mu);
    // A value put twice keeps the last one.
    st_->settings[name] = v != FALSE;
    return S_OK;
  }
  const std::shared_ptr<State> st_;
};

// A request the test makes up: method and URI are fixed at construction.
class Request final : public Unknown<ICoreWebView2WebResourceRequest> {
 public:
  Request(std::string method, std::string uri)
      : Unknown({IID_ICoreWebView2WebResourceRequest}),
        method_(std::move(method)),
        uri_(std::move(uri)) {}
  // Each get hands out a fresh copy the host must free.
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = taskString(uri_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Method(LPWSTR* out) override {
    *out = taskString(method_);
    return S_OK;
  }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE put_Uri(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Method(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpRequestHeaders**) override {
    return E_NOTIMPL;
  }

 private:
  const std::string method_, uri_;
};

// The response the host built through the environment; the test reads it back as the page would
// receive it.
class Response final : public Unknown<ICoreWebView2WebResourceResponse> {
 public:
  // The body stream is shared so it outlives the host's own reference; reason and headers are
  // narrowed at once, null ones becoming empty.
  Response(IStream* body, int status, LPCWSTR reason, LPCWSTR headers)
      : Unknown({IID_ICoreWebView2WebResourceResponse}),
        body_(Ref<IStream>::share(body)),
        status_(status),
        reason_(narrow(reason)),
        headers_(narrow(headers)) {}
  // What the web view would hand the page.
  FakeResponse Read() const {
    // answered is set only on a response the host actually gave; the body is filled below.
    FakeResponse r{
        .answered = true, .status = status_, .reason = reason_, .headers = headers_, .body = {}};
    // No stream gives an empty body with the status, reason and headers still set.
    if (!body_) return r;
    char buf[4096];
    // Reads from the stream's current position in 4 KiB chunks until a read fails or returns
    // nothing, so reading consumes the stream.
    ULONG n = 0;
    while (SUCCEEDED(body_->Read(buf, sizeof buf, &n)) && n > 0) r.body.append(buf, n);
    return r;
  }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE get_Content(IStream**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_Content(IStream*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Headers(ICoreWebView2HttpResponseHeaders**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_StatusCode(int*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_StatusCode(int) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ReasonPhrase(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ReasonPhrase(LPCWSTR) override { return E_NOTIMPL; }

 private:
  const Ref<IStream> body_;
  const int status_;
  const std::string reason_, headers_;
};

// Carries one request to the host's handler and keeps whatever response the handler puts.
class ResourceArgs final : public Unknown<ICoreWebView2WebResourceRequestedEventArgs> {
 public:
  explicit ResourceArgs(Ref<Request> request)
      : Unknown({IID_ICoreWebView2WebResourceRequestedEventArgs}), request_(std::move(request)) {}
  // The host receives its own reference to the request.
  HRESULT STDMETHODCALLTYPE get_Request(ICoreWebView2WebResourceRequest** out) override {
    *out = request_.share();
    return S_OK;
  }
  // A later put replaces an earlier one; a null response clears it.
  HRESULT STDMETHODCALLTYPE put_Response(ICoreWebView2WebResourceResponse* response) override {
    response_ = Ref<ICoreWebView2WebResourceResponse>::share(response);
    return S_OK;
  }
  // Borrowed: valid only while these args live.
  ICoreWebView2WebResourceResponse* response() const { return response_.get(); }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE get_Response(ICoreWebView2WebResourceResponse**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ResourceContext(COREWEBVIEW2_WEB_RESOURCE_CONTEXT*) override {
    return E_NOTIMPL;
  }

 private:
  const Ref<Request> request_;
  Ref<ICoreWebView2WebResourceResponse> response_;
};

// One message from the page, handed to the host only as a string.
class MessageArgs final : public Unknown<ICoreWebView2WebMessageReceivedEventArgs> {
 public:
  explicit MessageArgs(std::string text)
      : Unknown({IID_ICoreWebView2WebMessageReceivedEventArgs}), text_(std::move(text)) {}
  // The host frees the returned copy.
  HRESULT STDMETHODCALLTYPE TryGetWebMessageAsString(LPWSTR* out) override {
    *out = taskString(text_);
    return S_OK;
  }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WebMessageAsJson(LPWSTR*) override { return E_NOTIMPL; }

 private:
  const std::string text_;
};

// One navigation the page starts; the host's handler decides whether to cancel it.
class NavigationArgs final : public Unknown<ICoreWebView2NavigationStartingEventArgs> {
 public:
  explicit NavigationArgs(std::string uri)
      : Unknown({IID_ICoreWebView2NavigationStartingEventArgs}), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = taskString(uri_);
    return S_OK;
  }
  // The last value put wins, so a second handler may undo the first one's cancel.
  HRESULT STDMETHODCALLTYPE put_Cancel(BOOL cancel) override {
    cancel_ = cancel != FALSE;
    return S_OK;
  }
  // Read after every handler has run.
  bool cancelled() const { return cancel_; }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsRedirected(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_RequestHeaders(ICoreWebView2HttpRequestHeaders**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_Cancel(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NavigationId(UINT64*) override { return E_NOTIMPL; }

 private:
  const std::string uri_;
  bool cancel_ = false;
};

// One request for a new window; because no window can be given, marking it handled is how the host
// refuses it.
class NewWindowArgs final : public Unknown<ICoreWebView2NewWindowRequestedEventArgs> {
 public:
  explicit NewWindowArgs(std::string uri)
      : Unknown({IID_ICoreWebView2NewWindowRequestedEventArgs}), uri_(std::move(uri)) {}
  HRESULT STDMETHODCALLTYPE get_Uri(LPWSTR* out) override {
    *out = taskString(uri_);
    return S_OK;
  }
  // The last value put wins.
  HRESULT STDMETHODCALLTYPE put_Handled(BOOL handled) override {
    handled_ = handled != FALSE;
    return S_OK;
  }
  bool handled() const { return handled_; }
  // Not used by the host (a window given would be opened).
  HRESULT STDMETHODCALLTYPE put_NewWindow(ICoreWebView2*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_NewWindow(ICoreWebView2**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Handled(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_IsUserInitiated(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetDeferral(ICoreWebView2Deferral**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_WindowFeatures(ICoreWebView2WindowFeatures**) override {
    return E_NOTIMPL;
  }

 private:
  const std::string uri_;
  bool handled_ = false;
};

// Carries nothing the host reads: only the raising of the event matters.
class ProcessFailedArgs final : public Unknown<ICoreWebView2ProcessFailedEventArgs> {
 public:
  ProcessFailedArgs() : Unknown({IID_ICoreWebView2ProcessFailedEventArgs}) {}
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE get_ProcessFailedKind(COREWEBVIEW2_PROCESS_FAILED_KIND*) override {
    return E_NOTIMPL;
  }
};

// The core view: records filters, navigations and messages to the page into the state, keeps the
// host's event handlers, and raises events for the test on the window thread.
class View final : public Unknown<ICoreWebView2> {
 public:
  // The settings object is made once here, so every get_Settings returns the same one.
  explicit View(std::shared_ptr<State> st)
      : Unknown({IID_ICoreWebView2}),
        st_(std::move(st)),
        settings_(Ref<Settings>::adopt(new Settings(st_))) {}

  // Refused from the wrong thread and after Close.
  HRESULT STDMETHODCALLTYPE get_Settings(ICoreWebView2Settings** out) override {
    if (!usable("get_Settings")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    *out = settings_.share();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE
  AddWebResourceRequestedFilter(LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context) override {
    if (!usable("AddWebResourceRequestedFilter")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // A filter narrowed to some kinds of resource is logged as a breach but still kept.
    if (context != COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL) st_->breach("a filter for some kinds");
    std::lock_guard lock(st_->mu);
    // Filters accumulate; none is ever removed.
    st_->filters.push_back(narrow(uri));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE add_WebResourceRequested(
      ICoreWebView2WebResourceRequestedEventHandler* h, EventRegistrationToken* token) override {
    // Each kind of event keeps its handlers in a list of its own; they all run in the order they
    // were added.
    return add(resource_, IID_ICoreWebView2WebResourceRequestedEventHandler, h, token);
  }
  HRESULT STDMETHODCALLTYPE add_WebMessageReceived(ICoreWebView2WebMessageReceivedEventHandler* h,
                                                   EventRegistrationToken* token) override {
    return add(message_, IID_ICoreWebView2WebMessageReceivedEventHandler, h, token);
  }
  HRESULT STDMETHODCALLTYPE add_NavigationStarting(ICoreWebView2NavigationStartingEventHandler* h,
                                                   EventRegistrationToken* token) override {
    return add(navigation_, IID_ICoreWebView2NavigationStartingEventHandler, h, token);
  }
  HRESULT STDMETHODCALLTYPE add_NewWindowRequested(ICoreWebView2NewWindowRequestedEventHandler* h,
                                                   EventRegistrationToken* token) override {
    return add(newWindow_, IID_ICoreWebView2NewWindowRequestedEventHandler, h, token);
  }
  HRESULT STDMETHODCALLTYPE add_ProcessFailed(ICoreWebView2ProcessFailedEventHandler* h,
                                              EventRegistrationToken* token) override {
    return add(processFailed_, IID_ICoreWebView2ProcessFailedEventHandler, h, token);
  }
  // The first Navigate marks the view ready and wakes WaitReady; every one is recorded in order.
  HRESULT STDMETHODCALLTYPE Navigate(LPCWSTR uri) override {
    if (!usable("Navigate")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    std::lock_guard lock(st_->mu);
    st_->navigations.push_back(narrow(uri));
    st_->ready = true;
    st_->changed.notify_all();
    return S_OK;
  }
  // Both forms land in the same list, as the text the host gave.
  HRESULT STDMETHODCALLTYPE PostWebMessageAsString(LPCWSTR text) override {
    return post("PostWebMessageAsString", text);
  }
  HRESULT STDMETHODCALLTYPE PostWebMessageAsJson(LPCWSTR json) override {
    return post("PostWebMessageAsJson", json);
  }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE get_Source(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NavigateToString(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_NavigationStarting(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_ContentLoading(ICoreWebView2ContentLoadingEventHandler*,
                                               EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ContentLoading(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_SourceChanged(ICoreWebView2SourceChangedEventHandler*,
                                              EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_SourceChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_HistoryChanged(ICoreWebView2HistoryChangedEventHandler*,
                                               EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_HistoryChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_NavigationCompleted(ICoreWebView2NavigationCompletedEventHandler*,
                                                    EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NavigationCompleted(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationStarting(
      ICoreWebView2NavigationStartingEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationStarting(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_FrameNavigationCompleted(
      ICoreWebView2NavigationCompletedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_FrameNavigationCompleted(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_ScriptDialogOpening(ICoreWebView2ScriptDialogOpeningEventHandler*,
                                                    EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ScriptDialogOpening(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_PermissionRequested(ICoreWebView2PermissionRequestedEventHandler*,
                                                    EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_PermissionRequested(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ProcessFailed(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE AddScriptToExecuteOnDocumentCreated(
      LPCWSTR, ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE RemoveScriptToExecuteOnDocumentCreated(LPCWSTR) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE ExecuteScript(LPCWSTR,
                                          ICoreWebView2ExecuteScriptCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CapturePreview(COREWEBVIEW2_CAPTURE_PREVIEW_IMAGE_FORMAT, IStream*,
                                           ICoreWebView2CapturePreviewCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Reload() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_WebMessageReceived(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CallDevToolsProtocolMethod(
      LPCWSTR, LPCWSTR, ICoreWebView2CallDevToolsProtocolMethodCompletedHandler*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_BrowserProcessId(UINT32*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoBack(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_CanGoForward(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoBack() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GoForward() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE
  GetDevToolsProtocolEventReceiver(LPCWSTR, ICoreWebView2DevToolsProtocolEventReceiver**) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Stop() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_NewWindowRequested(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_DocumentTitleChanged(ICoreWebView2DocumentTitleChangedEventHandler*,
                                                     EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_DocumentTitleChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_DocumentTitle(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddHostObjectToScript(LPCWSTR, VARIANT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RemoveHostObjectFromScript(LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenDevToolsWindow() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE
  add_ContainsFullScreenElementChanged(ICoreWebView2ContainsFullScreenElementChangedEventHandler*,
                                       EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE
  remove_ContainsFullScreenElementChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_ContainsFullScreenElement(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE remove_WebResourceRequested(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE RemoveWebResourceRequestedFilter(
      const LPCWSTR, const COREWEBVIEW2_WEB_RESOURCE_CONTEXT) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_WindowCloseRequested(ICoreWebView2WindowCloseRequestedEventHandler*,
                                                     EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_WindowCloseRequested(EventRegistrationToken) override {
    return E_NOTIMPL;
  }

  // The page's side, on the window thread. False when no handler ran.
  bool RaiseResource(ResourceArgs* args, const std::string& uri) {
    // A resource is offered to the host only when one of its filters matches the URI; with no
    // filters nothing is offered.
    bool filtered = false;
    {
      std::lock_guard lock(st_->mu);
      // Once one filter has matched, the rest are not tried.
      for (const std::string& f : st_->filters) filtered = filtered || matches(f, uri);
    }
    // False when no filter matched, when the view is closed, or when no handler is registered.
    return filtered && raise(resource_, args);
  }
  // Each raise returns false once the view is closed or when no handler of that kind was added.
  bool RaiseMessage(MessageArgs* args) { return raise(message_, args); }
  bool RaiseNavigation(NavigationArgs* args) { return raise(navigation_, args); }
  bool RaiseNewWindow(NewWindowArgs* args) { return raise(newWindow_, args); }
  bool RaiseProcessFailed(ProcessFailedArgs* args) { return raise(processFailed_, args); }

  // The controller's Close: the handlers are let go and the view serves no more calls.
  void Close() {
    // The flag is set first, so a handler being released cannot reach a live view through it.
    closed_ = true;
    // Releasing the lists drops the view's references to the host's handlers.
    resource_.clear();
    message_.clear();
    navigation_.clear();
    newWindow_.clear();
    processFailed_.clear();
  }

 private:
  // The thread is checked before the closed flag, so a call from the wrong thread is logged only
  // as that.
  bool usable(const char* method) {
    if (!st_->onThread(method)) return false;
    if (closed_) st_->breach(std::string(method) + " after Close");
    return !closed_;
  }
  template <class H>
  HRESULT add(std::vector<Ref<H>>& handlers, REFIID iid, H* h, EventRegistrationToken* token) {
    // Adding after Close or from the wrong thread registers nothing.
    if (!usable("add_ event")) return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    // Only the reference the handler hands out through QueryInterface is kept.
    Ref<H> kept;
    if (const HRESULT hr = keep(h, iid, kept); FAILED(hr)) {
      st_->breach("an event handler that does not answer for its own interface");
      return hr;
    }
    handlers.push_back(std::move(kept));
    // Tokens count up from one per view, across all kinds of event; nothing reads them back.
    if (token != nullptr) token->value = ++tokens_;
    return S_OK;
  }
  template <class H, class A>
  bool raise(const std::vector<Ref<H>>& handlers, A* args) {
    // Closed or empty: no handler runs and the caller learns that nothing was raised.
    if (closed_ || handlers.empty()) return false;
    const std::vector<Ref<H>> now = handlers;  // a handler may add or close meanwhile
    // Each handler's HRESULT is ignored; what it did is read from the args afterwards.
    for (const Ref<H>& h : now) h->Invoke(this, args);
    return true;
  }
  // Refused from the wrong thread or after Close, each logged as a breach.
  HRESULT post(const char* method, LPCWSTR text) {
    if (!st_->onThread(method)) return RPC_E_WRONG_THREAD;
    if (closed_) {
      st_->breach(std::string(method) + " after Close");
      return HRESULT_FROM_WIN32(ERROR_INVALID_STATE);
    }
    std::lock_guard lock(st_->mu);
    // Appended in the order posted; WaitMessages and Messages return the whole list.
    st_->messages.push_back(narrow(text));
    st_->changed.notify_all();
    return S_OK;
  }

  const std::shared_ptr<State> st_;
  const Ref<Settings> settings_;
  bool closed_ = false;
  // Last token handed out.
  __int64 tokens_ = 0;
  // One list per kind of event, owning a reference to each handler.
  std::vector<Ref<ICoreWebView2WebResourceRequestedEventHandler>> resource_;
  std::vector<Ref<ICoreWebView2WebMessageReceivedEventHandler>> message_;
  std::vector<Ref<ICoreWebView2NavigationStartingEventHandler>> navigation_;
  std::vector<Ref<ICoreWebView2NewWindowRequestedEventHandler>> newWindow_;
  std::vector<Ref<ICoreWebView2ProcessFailedEventHandler>> processFailed_;
};

// Hands the host the one view made with it; records the background colour and closing into the
// state.
class Controller final : public Unknown<ICoreWebView2Controller2> {
 public:
  Controller(std::shared_ptr<State> st, Ref<View> view)
      : Unknown({IID_ICoreWebView2Controller, IID_ICoreWebView2Controller2}),
        st_(std::move(st)),
        view_(std::move(view)) {}
  HRESULT STDMETHODCALLTYPE get_CoreWebView2(ICoreWebView2** out) override {
    // The host receives its own reference to the view.
    if (!st_->onThread("get_CoreWebView2")) return RPC_E_WRONG_THREAD;
    *out = view_.share();
    return S_OK;
  }
  // Bounds are checked for the thread only and otherwise ignored.
  HRESULT STDMETHODCALLTYPE put_Bounds(RECT) override {
    return st_->onThread("put_Bounds") ? S_OK : RPC_E_WRONG_THREAD;
  }
  // The colour is stored as given; a later put replaces it.
  HRESULT STDMETHODCALLTYPE put_DefaultBackgroundColor(COREWEBVIEW2_COLOR c) override {
    if (!st_->onThread("put_DefaultBackgroundColor")) return RPC_E_WRONG_THREAD;
    std::lock_guard lock(st_->mu);
    st_->hasBackground = true;
    st_->background = c;
    return S_OK;
  }
  // Closes the view first, so its handlers are released before a test can see closed set.
  HRESULT STDMETHODCALLTYPE Close() override {
    if (!st_->onThread("Close")) return RPC_E_WRONG_THREAD;
    view_->Close();
    std::lock_guard lock(st_->mu);
    st_->closed = true;
    return S_OK;
  }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE get_DefaultBackgroundColor(COREWEBVIEW2_COLOR*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_IsVisible(BOOL*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_IsVisible(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Bounds(RECT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_ZoomFactor(double*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ZoomFactor(double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_ZoomFactorChanged(ICoreWebView2ZoomFactorChangedEventHandler*,
                                                  EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_ZoomFactorChanged(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE SetBoundsAndZoomFactor(RECT, double) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE MoveFocus(COREWEBVIEW2_MOVE_FOCUS_REASON) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_MoveFocusRequested(ICoreWebView2MoveFocusRequestedEventHandler*,
                                                   EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_MoveFocusRequested(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE add_GotFocus(ICoreWebView2FocusChangedEventHandler*,
                                         EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_GotFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_LostFocus(ICoreWebView2FocusChangedEventHandler*,
                                          EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_LostFocus(EventRegistrationToken) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_AcceleratorKeyPressed(
      ICoreWebView2AcceleratorKeyPressedEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_AcceleratorKeyPressed(EventRegistrationToken) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE get_ParentWindow(HWND*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_ParentWindow(HWND) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE NotifyParentWindowPositionChanged() override { return E_NOTIMPL; }

 private:
  const std::shared_ptr<State> st_;
  const Ref<View> view_;
};

// Made by Creator; hands out controllers and responses, and answers controller creation with the
// result the fake was set up with.
class Environment final : public Unknown<ICoreWebView2Environment> {
 public:
  // A failed `controllerResult` makes every controller creation complete with that error and no
  // controller.
  Environment(std::shared_ptr<State> st, HRESULT controllerResult)
      : Unknown({IID_ICoreWebView2Environment}),
        st_(std::move(st)),
        controllerResult_(controllerResult) {}
  // Completes later, on the window thread, as the runtime does.
  HRESULT STDMETHODCALLTYPE CreateCoreWebView2Controller(
      HWND parent, ICoreWebView2CreateCoreWebView2ControllerCompletedHandler* done) override {
    // From the wrong thread the handler is neither kept nor called.
    if (!st_->onThread("CreateCoreWebView2Controller")) return RPC_E_WRONG_THREAD;
    Ref<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler> kept;
    if (const HRESULT hr =
            keep(done, IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, kept);
        FAILED(hr)) {
      st_->breach("a completion handler that does not answer for its own interface");
      return hr;
    }
    // Copied so the posted task captures values only and does not need this environment to live.
    const HRESULT result = controllerResult_;
    // Returns S_OK at once; the handler runs later, when the window thread pumps the posted task,
    // never inside this call.
    st_->post([st = st_, kept, parent, result] {
      if (FAILED(result)) {
        kept->Invoke(result, nullptr);
        return;
      }
      // View and controller are each made with one reference, taken over by these Refs.
      auto view = Ref<View>::adopt(new View(st));
      auto controller = Ref<Controller>::adopt(new Controller(st, view));
      // The state keeps the view, so the page-side calls can raise events on it after the task
      // ends.
      st->view = view;
      {
        std::lock_guard lock(st->mu);
        st->parent = parent;
      }
      // The handler gets a borrowed controller: unless it keeps a reference, the controller goes
      // when this task ends.
      kept->Invoke(S_OK, controller.get());
    });
    return S_OK;
  }
  // The host owns the returned response: it starts with the one reference handed out.
  HRESULT STDMETHODCALLTYPE
  CreateWebResourceResponse(IStream* content, int status, LPCWSTR reason, LPCWSTR headers,
                            ICoreWebView2WebResourceResponse** out) override {
    if (!st_->onThread("CreateWebResourceResponse")) return RPC_E_WRONG_THREAD;
    *out = new Response(content, status, reason, headers);
    return S_OK;
  }
  // Not used by the host.
  HRESULT STDMETHODCALLTYPE get_BrowserVersionString(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_NewBrowserVersionAvailable(
      ICoreWebView2NewBrowserVersionAvailableEventHandler*, EventRegistrationToken*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_NewBrowserVersionAvailable(EventRegistrationToken) override {
    return E_NOTIMPL;
  }

 private:
  const std::shared_ptr<State> st_;
  const HRESULT controllerResult_;
};

#pragma GCC diagnostic pop

}  // namespace

// Creates the pump window on this thread, so posted tasks run when this thread pumps its messages.
FakeWebView2::FakeWebView2() : state_(std::make_shared<State>()) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = windowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = kPumpClass;
  RegisterClassExW(&wc);  // already registered by an earlier fake: fine
  // A message-only window: never shown, it exists only to receive the posted tasks.
  pump_ = CreateWindowExW(0, kPumpClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance,
                          nullptr);
  // Published under the lock, after which post can succeed.
  std::lock_guard lock(state_->mu);
  state_->pump = pump_;
}

// Order matters: pump is cleared before draining, so no task can be posted once the drain starts.
FakeWebView2::~FakeWebView2() {
  {
    std::lock_guard lock(state_->mu);
    state_->pump = nullptr;
  }
  // Tasks nobody ran (the shell had stopped) are dropped unrun; the view's references to the
  // state go with it.
  MSG msg;
  // Only task messages are removed; deleting each std::function destroys its captures, which
  // breaks the promise of any onWindowThread call waiting on it.
  while (pump_ != nullptr && PeekMessageW(&msg, pump_, kTaskMessage, kTaskMessage, PM_REMOVE)) {
    delete reinterpret_cast<std::function<void()>*>(msg.lParam);
  }
  if (pump_ != nullptr) DestroyWindow(pump_);
  // Drops the state's reference to the view; the host may still hold its own.
  state_->view = {};
}

// Runs on the thread that owns the pump, whenever that thread dispatches a task message.
LRESULT CALLBACK FakeWebView2::windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kTaskMessage) {
    // Taken into a unique_ptr, so the task is freed once it returns or throws.
    const std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(lp));
    (*task)();
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// Stands in for the runtime's environment creation. Either outcome is posted and reported later on
// the window thread, and the call itself returns S_OK unless it came from the wrong thread or with
// an unusable handler.
std::function<long(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*)>
FakeWebView2::Creator() {
  return [this](ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) -> long {
    if (!state_->onThread("CreateCoreWebView2EnvironmentWithOptions")) return RPC_E_WRONG_THREAD;
    Ref<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler> kept;
    if (const HRESULT hr =
            keep(done, IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, kept);
        FAILED(hr)) {
      state_->breach("a completion handler that does not answer for its own interface");
      return hr;
    }
    // A failed result set on the fake makes creation complete with that error and no environment.
    if (FAILED(environmentResult_)) {
      state_->post([kept, hr = environmentResult_] { kept->Invoke(hr, nullptr); });
      return S_OK;
    }
    // The environment is kept alive by the posted task until the handler has run; the host must
    // keep its own reference to go on using it.
    auto env = Ref<Environment>::adopt(new Environment(state_, controllerResult_));
    state_->post([kept, env] { kept->Invoke(S_OK, env.get()); });
    return S_OK;
  };
}

// Runs `task` on the window thread and waits for it, so it must be called from another thread: the
// task runs only when the window thread pumps. Returns false when the task could not be posted or
// was dropped unrun.
bool FakeWebView2::onWindowThread(std::function<void()> task) {
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  // Shared with the task, so the flag stays readable even when the task is destroyed unrun.
  auto ran = std::make_shared<std::atomic<bool>>(false);
  // A task dropped unrun breaks the promise, which ends the wait too.
  if (!state_->post([task = std::move(task), done, ran] {
        task();
        *ran = true;
        done->set_value();
      })) {
    return false;
  }
  // Ends when the task sets the promise or when the task is dropped and the promise breaks.
  finished.wait();
  return *ran;
}

// Blocks until the host's first Navigate and returns the parent window it gave the controller;
// nullptr when `ctx` ends first.
HWND FakeWebView2::WaitReady(const base::Context& ctx) {
  std::unique_lock lock(state_->mu);
  // The context cannot wake this wait: it is looked at now and then.
  while (!state_->changed.wait_for(lock, std::chrono::milliseconds(20),
                                   [&] { return state_->ready; })) {
    // Checked every 20 ms, so an ended context is seen at most about that late.
    if (ctx.Done()) return nullptr;
  }
  // The parent is set before the controller handler runs, and ready only comes later with
  // Navigate.
  return state_->parent;
}

// Sends `text` as the page would; true only when a host handler ran. False before the controller
// exists.
bool FakeWebView2::PageSends(const std::string& text) {
  bool raised = false;
  onWindowThread([&] {
    // Before any controller has been created there is no view to raise on.
    if (!state_->view) return;
    const auto args = Ref<MessageArgs>::adopt(new MessageArgs(text));
    raised = state_->view->RaiseMessage(args.get());
  });
  return raised;
}

// Fetches `uri` as the page would. The result stays default-made when no filter matched, no
// handler ran, or no response was put.
FakeResponse FakeWebView2::Request(const std::string& method, const std::string& uri) {
  FakeResponse out;
  onWindowThread([&] {
    if (!state_->view) return;
    const auto request = Ref<test::Request>::adopt(new test::Request(method, uri));
    const auto args = Ref<ResourceArgs>::adopt(new ResourceArgs(request));
    // A handler that ran but put no response answers nothing.
    if (!state_->view->RaiseResource(args.get(), uri) || args->response() == nullptr) return;
    // Only a response made by this fake's environment can be read back.
    if (const auto* r = dynamic_cast<const Response*>(args->response())) out = r->Read();
  });
  return out;
}

// True only when a handler ran and the cancel flag it left is set.
bool FakeWebView2::NavigationCancelled(const std::string& uri) {
  bool cancelled = false;
  onWindowThread([&] {
    if (!state_->view) return;
    const auto args = Ref<NavigationArgs>::adopt(new NavigationArgs(uri));
    cancelled = state_->view->RaiseNavigation(args.get()) && args->cancelled();
  });
  return cancelled;
}

// True only when a handler ran and marked the request handled.
bool FakeWebView2::NewWindowRefused(const std::string& uri) {
  bool refused = false;
  onWindowThread([&] {
    if (!state_->view) return;
    const auto args = Ref<NewWindowArgs>::adopt(new NewWindowArgs(uri));
    refused = state_->view->RaiseNewWindow(args.get()) && args->handled();
  });
  return refused;
}

// True when a host handler for process failure ran.
bool FakeWebView2::ProcessFails() {
  bool raised = false;
  onWindowThread([&] {
    if (!state_->view) return;
    const auto args = Ref<ProcessFailedArgs>::adopt(new ProcessFailedArgs());
    raised = state_->view->RaiseProcessFailed(args.get());
  });
  return raised;
}

// Waits with no time limit until at least `n` messages have arrived; the list returned may hold
// more than `n`.
std::vector<std::string> FakeWebView2::WaitMessages(std::size_t n) {
  std::unique_lock lock(state_->mu);
  state_->changed.wait(lock, [&] { return state_->messages.size() >= n; });
  return state_->messages;
}

// Each accessor returns a copy taken under the lock, so it can be read while the window thread
// goes on.
std::vector<std::string> FakeWebView2::Messages() const {
  std::lock_guard lock(state_->mu);
  return state_->messages;
}
std::map<std::string, bool> FakeWebView2::Settings() const {
  std::lock_guard lock(state_->mu);
  return state_->settings;
}
std::vector<std::string> FakeWebView2::Navigations() const {
  std::lock_guard lock(state_->mu);
  return state_->navigations;
}
std::vector<std::string> FakeWebView2::Filters() const {
  std::lock_guard lock(state_->mu);
  return state_->filters;
}
bool FakeWebView2::Closed() const {
  std::lock_guard lock(state_->mu);
  return state_->closed;
}
bool FakeWebView2::HasBackground() const {
  std::lock_guard lock(state_->mu);
  return state_->hasBackground;
}
// The colour last put; zeroes when HasBackground is false.
COREWEBVIEW2_COLOR FakeWebView2::Background() const {
  std::lock_guard lock(state_->mu);
  return state_->background;
}
// Empty when the host used the fake as the runtime expects.
std::vector<std::string> FakeWebView2::Breaches() const {
  std::lock_guard lock(state_->mu);
  return state_->breaches;
}

}  // namespace mirvale::shell::test
