#include "desktop/shell/webkit_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "desktop/shell/bound_call.h"
#include "desktop/shell/bridge_script.h"
#include "desktop/shell/call_threads.h"
#include "desktop/shell/file_set.h"
#include "desktop/shell/glib_ref.h"
#include "desktop/shell/main_loop.h"
#include "desktop/shell/page_policy.h"
#include "desktop/shell/startup_thread.h"

namespace mirvale::shell {
namespace {

constexpr char kPageUri[] = "mirvale://app/";

template <class F>
GCallback asCallback(F f) {
  return reinterpret_cast<GCallback>(f);
}

void connectSignal(gpointer instance, const char* signal, GCallback cb, gpointer data) {
  g_signal_connect_data(instance, signal, cb, data, nullptr, GConnectFlags{});
}

bool startsWith(const char* text, std::string_view prefix) {
  return text != nullptr && std::string_view(text).substr(0, prefix.size()) == prefix;
}

using ScriptReplyRef =
    std::unique_ptr<WebKitScriptMessageReply, ReleaseWith<webkit_script_message_reply_unref>>;

// What the main loop and the call threads share during one Run. Held by shared_ptr: a call that
// finishes after the window has gone still has somewhere to report to.
struct Session : std::enable_shared_from_this<Session> {
  BoundObject bound;
  std::span<const StaticFile> files;
  std::string document;  // index.html with the bridge at the start of its head
  std::string policy;    // the document's Content-Security-Policy

  // Main thread only. Null once the window has gone, so late results are dropped.
  WebKitWebView* view = nullptr;
  GtkWidget* window = nullptr;
  base::Error failure;  // why the window closed on its own, if it did

  CallThreads* calls = nullptr;  // Run's, alive while the window is
  // Replies made and not yet freed; Run turns the loop until none is left.
  std::atomic<int> pendingReplies{0};
};

// Stop() may come from any thread, before, during or after Run. A stop asked for when no window
// is open closes the next one as soon as its loop runs.
struct Control {
  std::mutex mu;
  bool stop = false;            // guarded by mu; cleared when Run returns
  GtkWidget* window = nullptr;  // guarded by mu; set and cleared by the main thread
};

// Counts one reply in Session::pendingReplies for as long as it lives.
class PendingReply {
 public:
  explicit PendingReply(std::atomic<int>& count) : count_(count) { ++count_; }
  ~PendingReply() { --count_; }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

 private:
  std::atomic<int>& count_;
};

// A call's outcome travelling from its thread to the main loop, where the reply is sent. Made and
// destroyed on the main thread: its WebKit references are dropped there.
struct Reply {
  Reply(Session& s, WebKitScriptMessageReply* r, JSCContext* context)
      : session(s.shared_from_this()),
        pending(s.pendingReplies),
        reply(webkit_script_message_reply_ref(r)),
        jsc(JSC_CONTEXT(g_object_ref(context))) {}

  void Send() const {
    if (!result) {
      webkit_script_message_reply_return_error_message(reply.get(),
                                                       result.error().message().c_str());
      return;
    }
    // The page parses the JSON text itself: one string crosses to the web process, not a tree.
    const GObjectRef<JSCValue> value(jsc_value_new_string(jsc.get(), result->c_str()));
    webkit_script_message_reply_return_value(reply.get(), value.get());
  }

  std::shared_ptr<Session> session;
  PendingReply pending;  // declared before the references: counted until they are dropped
  ScriptReplyRef reply;
  GObjectRef<JSCContext> jsc;
  std::expected<std::string, base::Error> result = std::unexpected(base::Error());
};

gboolean onScriptMessage(WebKitUserContentManager*, JSCValue* value,
                         WebKitScriptMessageReply* reply, gpointer data) {
  Session* s = static_cast<Session*>(data);
  std::expected<PreparedCall, base::Error> call =
      std::unexpected(base::Error::New("malformed call: not a string"));
  if (jsc_value_is_string(value)) {
    const GCharsRef text(jsc_value_to_string(value));
    call = ParsePageCall(s->bound, text.get());
  }
  if (!call) {
    webkit_script_message_reply_return_error_message(reply, call.error().message().c_str());
    return TRUE;
  }
  // The reply and its WebKit objects are only touched on the main thread, also when the call
  // ends after the window has gone; then the page is gone too and the reply is only dropped.
  auto* r = new Reply(*s, reply, jsc_value_get_context(value));
  const base::Error started = s->calls->Run([r, call = std::move(*call)] {
    r->result = InvokeCall(call);
    PostToMainLoop([owned = std::unique_ptr<Reply>(r)] {
      if (owned->session->view != nullptr) owned->Send();
    });
  });
  if (started) {
    const std::unique_ptr<Reply> owned(r);  // the task never ran
    owned->result = std::unexpected(started);
    owned->Send();
  }
  return TRUE;
}

// `file`, when given, is the file answered: its cache policy goes with it.
void respond(WebKitURISchemeRequest* request, int status, const char* reason, std::string_view type,
             GBytesRef body, const StaticFile* file = nullptr,
             const std::string* policy = nullptr) {
  const GObjectRef<GInputStream> stream(g_memory_input_stream_new_from_bytes(body.get()));
  const GObjectRef<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(
      stream.get(), static_cast<gint64>(g_bytes_get_size(body.get()))));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(status), reason);
  const std::string contentType(type);
  webkit_uri_scheme_response_set_content_type(response.get(), contentType.c_str());
  // The page's fetch() sees only explicit headers, so the type is also given as one.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", contentType.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  if (file != nullptr) {
    soup_message_headers_append(headers, "Cache-Control",
                                std::string(CacheControl(file->path)).c_str());
  }
  if (policy != nullptr) {
    soup_message_headers_append(headers, "Content-Security-Policy", policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  const Session& s = **static_cast<std::shared_ptr<Session>*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method != nullptr && std::strcmp(method, "GET") != 0) {
    respond(request, 405, "Method Not Allowed", "text/plain", GBytesRef(g_bytes_new_static("", 0)));
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  const StaticFile* file = startsWith(webkit_uri_scheme_request_get_uri(request), kPageUri)
                               ? ResolvePath(s.files, path != nullptr ? path : "")
                               : nullptr;
  if (file == nullptr) {
    respond(request, 404, "Not Found", "text/plain", GBytesRef(g_bytes_new_static("", 0)));
    return;
  }
  if (file->path == kIndexFile) {
    respond(request, 200, "OK", file->contentType,
            GBytesRef(g_bytes_new(s.document.data(), s.document.size())), file, &s.policy);
  } else {
    respond(request, 200, "OK", file->contentType,
            GBytesRef(g_bytes_new_static(file->data.data(), file->data.size())), file);
  }
}

// The page stays on its own origin: no navigation elsewhere, no new windows.
gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                        WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (!startsWith(uri, kPageUri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*,
                       gpointer) {
  return TRUE;  // no default context menu
}

GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                            gpointer data) {
  Session* s = static_cast<Session*>(data);
  s->failure = base::Error::New(reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                                    ? "shell: the web view ran out of memory"
                                    : "shell: the web view's process ended unexpectedly");
  if (s->window != nullptr) gtk_widget_destroy(s->window);
}

struct DestroyData {
  Session* session;
  Control* control;
};

void onWindowDestroy(GtkWidget*, gpointer data) {
  const auto* d = static_cast<const DestroyData*>(data);
  d->session->view = nullptr;
  d->session->window = nullptr;
  {
    std::lock_guard lock(d->control->mu);
    d->control->window = nullptr;
  }
  // Only the loop closes the window, but a quit with no loop to end would be lost and leave
  // gtk_main waiting for ever, so Run also checks that the window is still there.
  if (gtk_main_level() > 0) gtk_main_quit();
}

// Main thread, from the loop. Closes the window if a stop is pending; a stop that Run has already
// answered (and cleared) leaves a later window alone.
void closeWindowIfStopping(Control& c) {
  GtkWidget* window = nullptr;
  {
    std::lock_guard lock(c.mu);
    if (c.stop) window = c.window;
  }
  if (window != nullptr) gtk_widget_destroy(window);
}

// Any thread: marks the stop and leaves the closing to the main loop.
void requestClose(const std::shared_ptr<Control>& control) {
  {
    std::lock_guard lock(control->mu);
    control->stop = true;
  }
  PostToMainLoop([control] { closeWindowIfStopping(*control); });
}

// While alive, SIGINT and SIGTERM close the window as the operator would: the loop ends, the
// calls in flight finish and Run returns normally. Their removal restores the default action.
class CloseOnSignals {
 public:
  explicit CloseOnSignals(const std::shared_ptr<Control>& control) {
    for (int sig : {SIGINT, SIGTERM}) {
      sources_.push_back(AddSignalSource(sig, [control] { requestClose(control); }));
    }
  }
  ~CloseOnSignals() {
    for (guint id : sources_) g_source_remove(id);
  }
  CloseOnSignals(const CloseOnSignals&) = delete;
  CloseOnSignals& operator=(const CloseOnSignals&) = delete;

 private:
  std::vector<guint> sources_;
};

void paintBackground(GtkWidget* window, WebKitWebView* view, const Colour& c) {
  // Any alpha other than 0 counts as opaque.
  const GdkRGBA rgba{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a == 0 ? 0.0 : 1.0};
  webkit_web_view_set_background_color(view, &rgba);
  char css[96];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%u,%u,%u,%s); }",
                static_cast<unsigned>(c.r), static_cast<unsigned>(c.g), static_cast<unsigned>(c.b),
                c.a == 0 ? "0" : "1");
  const GObjectRef<GtkCssProvider> provider(gtk_css_provider_new());
  gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(provider.get()),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

// The web view and what it is made with. The view itself belongs to the window it goes into.
struct WebView {
  GObjectRef<WebKitWebContext> context;
  GObjectRef<WebKitUserContentManager> manager;
  WebKitWebView* view = nullptr;
};

WebView newWebView(const std::shared_ptr<Session>& s) {
  WebView w;
  // An ephemeral context of its own: the scheme is registered once per Run, and the page keeps
  // nothing on disk between runs.
  w.context.reset(webkit_web_context_new_ephemeral());
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(w.context.get(), scheme.c_str(), onSchemeRequest,
                                         new std::shared_ptr<Session>(s),
                                         DeleteAs<std::shared_ptr<Session>>);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(w.context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  w.manager.reset(webkit_user_content_manager_new());
  const std::string handler(kMessageHandler);
  connectSignal(w.manager.get(), ("script-message-with-reply-received::" + handler).c_str(),
                asCallback(onScriptMessage), s.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(w.manager.get(),
                                                                         handler.c_str(), nullptr);

  const GObjectRef<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_enable_developer_extras(settings.get(), FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings.get(), FALSE);

  w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", w.context.get(),
                                        "user-content-manager", w.manager.get(), "settings",
                                        settings.get(), nullptr));
  connectSignal(w.view, "decide-policy", asCallback(onDecidePolicy), nullptr);
  connectSignal(w.view, "context-menu", asCallback(onContextMenu), nullptr);
  connectSignal(w.view, "create", asCallback(onCreate), nullptr);
  connectSignal(w.view, "web-process-terminated", asCallback(onWebProcessTerminated), s.get());
  return w;
}

GtkWidget* newWindow(const WindowSettings& settings) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), settings.width, settings.height);
  gtk_window_set_resizable(GTK_WINDOW(window), settings.resizable ? TRUE : FALSE);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  if (settings.maximised) gtk_window_maximize(GTK_WINDOW(window));
  return window;
}

// Once the window has gone: lets the calls still running finish so that nothing they use is torn
// down under them. Their replies wait in the loop's queue: turns it until every one has been
// dropped and freed here, on the main thread.
void finishCalls(CallThreads& calls, const Session& session) {
  calls.WaitIdle();
  while (session.pendingReplies.load() > 0) g_main_context_iteration(nullptr, TRUE);
  // Dispatch what else is left; bounded in case the engine keeps timers of its own.
  for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
  }
}

class WebKitGtkShellImpl final : public Shell {
 public:
  std::string_view Name() const override { return "WebKitGTK"; }

  void Stop() override { requestClose(control_); }

  base::Error Run(const WindowSettings& settings) override {
    // From before the window exists: a signal that comes early closes it once the loop runs.
    const CloseOnSignals signals(control_);
    if (!gtk_init_check(nullptr, nullptr)) {
      return base::Error::New("shell: cannot open the display (GTK did not start)");
    }
    CallThreads calls;
    auto session = std::make_shared<Session>();
    session->calls = &calls;
    session->bound = settings.bound;
    session->files = settings.files;
    if (const StaticFile* index = FindFile(settings.files, kIndexFile)) {
      session->document = InjectIntoHead(index->data, BridgeElements(settings.bound));
      session->policy = DocumentPolicy();
    }

    GtkWidget* window = newWindow(settings);
    const WebView web = newWebView(session);
    paintBackground(window, web.view, settings.background);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(web.view));
    session->view = web.view;
    session->window = window;

    DestroyData destroyData{session.get(), control_.get()};
    connectSignal(window, "destroy", asCallback(onWindowDestroy), &destroyData);
    webkit_web_view_load_uri(web.view, kPageUri);
    gtk_widget_show_all(window);

    bool stopEarly = false;
    {
      std::lock_guard lock(control_->mu);
      control_->window = window;
      stopEarly = control_->stop;
    }
    // A Stop() that came before the window existed closes it as soon as the loop runs.
    if (stopEarly) requestClose(control_);

    StartupThread startup;
    if (const base::Error err = startup.Start(settings.onStartup)) {
      session->failure = err;
      requestClose(control_);
    }

    if (session->window != nullptr) gtk_main();

    startup.Stop();
    finishCalls(calls, *session);
    {
      std::lock_guard lock(control_->mu);
      control_->stop = false;
    }
    return session->failure;
  }

 private:
  std::shared_ptr<Control> control_ = std::make_shared<Control>();
};

}  // namespace

std::unique_ptr<Shell> NewWebKitGtkShell() { return std::make_unique<WebKitGtkShellImpl>(); }

}  // namespace mirvale::shell
