#include "desktop/shell/webkit_shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "desktop/shell/bound_call.h"
#include "desktop/shell/bridge_script.h"
#include "desktop/shell/file_set.h"
#include "internal/base/context.h"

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

// What the main loop and the call threads share during one Run. Held by shared_ptr: a call that
// finishes after the window has gone still has somewhere to report to.
struct Session : std::enable_shared_from_this<Session> {
  BoundObject bound;
  std::span<const StaticFile> files;
  std::string document;  // index.html with the bridge at the start of its head

  // Main thread only. Null once the window has gone, so late results are dropped.
  WebKitWebView* view = nullptr;
  GtkWidget* window = nullptr;
  base::Error failure;  // why the window closed on its own, if it did

  std::mutex mu;
  std::condition_variable idle;
  int inflight = 0;  // calls whose thread has not finished; guarded by mu
};

// Stop() may come from any thread, before, during or after Run.
struct Control {
  std::mutex mu;
  bool stop = false;            // guarded by mu
  GtkWidget* window = nullptr;  // guarded by mu; set and cleared by the main thread
};

void evaluate(WebKitWebView* view, const std::string& script) {
  if (view == nullptr) return;
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// A call's settle script travelling from its thread to the main loop.
struct Reply {
  std::shared_ptr<Session> session;
  std::string script;
};

gboolean deliverReply(gpointer data) {
  const auto* reply = static_cast<const Reply*>(data);
  evaluate(reply->session->view, reply->script);
  return G_SOURCE_REMOVE;
}

void freeReply(gpointer data) { delete static_cast<Reply*>(data); }

void runCall(const std::shared_ptr<Session>& s, std::int64_t id, const PreparedCall& call) {
  const std::expected<std::string, base::Error> result = InvokeCall(call);
  auto* reply = new Reply{s, result ? SettleScript(id, true, *result)
                                    : SettleScript(id, false, JsonString(result.error().message()))};
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliverReply, reply, freeReply);
}

void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
  Session* s = static_cast<Session*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value)) return;
  char* text = jsc_value_to_string(value);
  std::optional<PageCall> page = ParsePageCall(s->bound, text);
  g_free(text);
  if (!page) return;  // nothing to answer to
  if (!page->call) {
    evaluate(s->view, SettleScript(page->id, false, JsonString(page->call.error().message())));
    return;
  }
  {
    std::lock_guard lock(s->mu);
    ++s->inflight;
  }
  try {
    std::thread([session = s->shared_from_this(), id = page->id, call = std::move(*page->call)] {
      runCall(session, id, call);
      std::lock_guard lock(session->mu);
      --session->inflight;
      session->idle.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    {
      std::lock_guard lock(s->mu);
      --s->inflight;
    }
    evaluate(s->view, SettleScript(page->id, false,
                                   JsonString(std::string("cannot start the call: ") + e.what())));
  }
}

void respond(WebKitURISchemeRequest* request, int status, const char* reason, std::string_view type,
             GBytes* body) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), reason);
  const std::string contentType(type);
  webkit_uri_scheme_response_set_content_type(response, contentType.c_str());
  // The page's fetch() sees only explicit headers, so the type is also given as one.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", contentType.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(body);
}

void onSchemeRequest(WebKitURISchemeRequest* request, gpointer data) {
  const Session& s = **static_cast<std::shared_ptr<Session>*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  if (method != nullptr && std::strcmp(method, "GET") != 0) {
    respond(request, 405, "Method Not Allowed", "text/plain", g_bytes_new_static("", 0));
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  const StaticFile* file = startsWith(webkit_uri_scheme_request_get_uri(request), kPageUri)
                               ? ResolvePath(s.files, path != nullptr ? path : "")
                               : nullptr;
  if (file == nullptr) {
    respond(request, 404, "Not Found", "text/plain", g_bytes_new_static("", 0));
    return;
  }
  if (file->path == kIndexFile) {
    respond(request, 200, "OK", file->contentType, g_bytes_new(s.document.data(), s.document.size()));
  } else {
    respond(request, 200, "OK", file->contentType,
            g_bytes_new_static(file->data.data(), file->data.size()));
  }
}

void freeSessionRef(gpointer data) { delete static_cast<std::shared_ptr<Session>*>(data); }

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
  gtk_main_quit();
}

gboolean closeWindow(gpointer data) {
  Control& c = **static_cast<std::shared_ptr<Control>*>(data);
  GtkWidget* window = nullptr;
  {
    std::lock_guard lock(c.mu);
    window = c.window;
  }
  if (window != nullptr) gtk_widget_destroy(window);
  return G_SOURCE_REMOVE;
}

void freeControlRef(gpointer data) { delete static_cast<std::shared_ptr<Control>*>(data); }

void paintBackground(GtkWidget* window, WebKitWebView* view, const Colour& c) {
  // Any alpha other than 0 counts as opaque.
  const GdkRGBA rgba{c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a == 0 ? 0.0 : 1.0};
  webkit_web_view_set_background_color(view, &rgba);
  char css[96];
  std::snprintf(css, sizeof css, "window { background-color: rgba(%u,%u,%u,%s); }",
                static_cast<unsigned>(c.r), static_cast<unsigned>(c.g),
                static_cast<unsigned>(c.b), c.a == 0 ? "0" : "1");
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(window),
                                 GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

WebKitWebView* newWebView(const std::shared_ptr<Session>& s, WebKitWebContext** contextOut,
                          WebKitUserContentManager** managerOut) {
  // An ephemeral context of its own: the scheme is registered once per Run, and the page keeps
  // nothing on disk between runs.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  const std::string scheme(kPageScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), onSchemeRequest,
                                         new std::shared_ptr<Session>(s), freeSessionRef);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  const std::string handler(kMessageHandler);
  connectSignal(manager, ("script-message-received::" + handler).c_str(),
                asCallback(onScriptMessage), s.get());
  webkit_user_content_manager_register_script_message_handler(manager, handler.c_str());

  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, FALSE);

  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", manager, "settings", settings,
                                            nullptr));
  g_object_unref(settings);
  connectSignal(view, "decide-policy", asCallback(onDecidePolicy), nullptr);
  connectSignal(view, "context-menu", asCallback(onContextMenu), nullptr);
  connectSignal(view, "create", asCallback(onCreate), nullptr);
  connectSignal(view, "web-process-terminated", asCallback(onWebProcessTerminated), s.get());
  *contextOut = context;
  *managerOut = manager;
  return view;
}

class WebKitGtkShellImpl final : public WebKitGtkShell {
 public:
  std::string_view Name() const override { return "WebKitGTK"; }

  void Stop() override {
    {
      std::lock_guard lock(control_->mu);
      control_->stop = true;
    }
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, closeWindow,
                               new std::shared_ptr<Control>(control_), freeControlRef);
  }

  base::Error Run(const WindowSettings& settings) override {
    if (!gtk_init_check(nullptr, nullptr)) {
      return base::Error::New("shell: cannot open the display (GTK did not start)");
    }
    auto session = std::make_shared<Session>();
    session->bound = settings.bound;
    session->files = settings.files;
    if (const StaticFile* index = FindFile(settings.files, kIndexFile)) {
      session->document = InjectIntoHead(index->data, BridgeScript(settings.bound));
    }

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), settings.title.c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), settings.width, settings.height);
    gtk_window_set_resizable(GTK_WINDOW(window), settings.resizable ? TRUE : FALSE);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    if (settings.maximised) gtk_window_maximize(GTK_WINDOW(window));

    WebKitWebContext* context = nullptr;
    WebKitUserContentManager* manager = nullptr;
    WebKitWebView* view = newWebView(session, &context, &manager);
    paintBackground(window, view, settings.background);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    session->view = view;
    session->window = window;

    DestroyData destroyData{session.get(), control_.get()};
    connectSignal(window, "destroy", asCallback(onWindowDestroy), &destroyData);
    webkit_web_view_load_uri(view, kPageUri);
    gtk_widget_show_all(window);

    bool stopEarly = false;
    {
      std::lock_guard lock(control_->mu);
      control_->window = window;
      stopEarly = control_->stop;
    }
    // A Stop() that came before the window existed closes it as soon as the loop runs.
    if (stopEarly) {
      g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, closeWindow,
                                 new std::shared_ptr<Control>(control_), freeControlRef);
    }

    const base::Context ctx = base::Context::WithCancel(base::Context::Background());
    std::thread startup;
    if (settings.onStartup) startup = std::thread([&] { settings.onStartup(ctx); });

    gtk_main();

    ctx.Cancel();
    if (startup.joinable()) startup.join();
    // The window is gone; let the calls still running finish (their results are dropped) so
    // that nothing they use is torn down under them.
    {
      std::unique_lock lock(session->mu);
      session->idle.wait(lock, [&] { return session->inflight == 0; });
    }
    // Dispatch what is left (results of those calls) so their memory is freed; bounded in case
    // the engine keeps timers of its own.
    for (int i = 0; i < 1000 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    g_object_unref(manager);
    g_object_unref(context);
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

std::unique_ptr<WebKitGtkShell> NewWebKitGtkShell() {
  return std::make_unique<WebKitGtkShellImpl>();
}

}  // namespace mirvale::shell
