// A stand-in for the WebView2 runtime, for the window host's tests under Wine, where no runtime
// can be installed. It implements the SDK's interfaces that the host calls (the rest answer
// E_NOTIMPL), raises the page's events on the window's thread, and records what the host did,
// including any breach of the SDK's rules (a call from another thread, a use after Close).
#pragma once

// clang-format off
#include <windows.h>
#include <WebView2.h>
// clang-format on

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/base/context.h"

namespace mirvale::shell::test {

struct FakeResponse {
  bool answered = false;  // the host put a response
  int status = 0;
  std::string reason;
  std::string headers;
  std::string body;
};

class FakeWebView2 {
 public:
  // On the thread that will run the shell: the page's events are raised there.
  FakeWebView2();
  ~FakeWebView2();
  FakeWebView2(const FakeWebView2&) = delete;
  FakeWebView2& operator=(const FakeWebView2&) = delete;

  // For WebView2Options::createEnvironment. With a failure set, the environment (or the
  // controller) is reported as failed with it.
  std::function<long(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*)> Creator();
  void FailEnvironment(HRESULT hr) { environmentResult_ = hr; }
  void FailController(HRESULT hr) { controllerResult_ = hr; }

  // From another thread while the shell runs. Waits until the host has set the web view up (it
  // navigated) and gives the window the view lives in; nullptr once `ctx` ends first (the shell
  // stopped without getting there).
  HWND WaitReady(const base::Context& ctx = base::Context::Background());
  // The page's events, each raised on the window's thread; each returns once the host's handler
  // has returned, false when there was no view to raise it on.
  bool PageSends(const std::string& text);
  FakeResponse Request(const std::string& method, const std::string& uri);
  bool NavigationCancelled(const std::string& uri);
  bool NewWindowRefused(const std::string& uri);  // handled, and no window given
  bool ProcessFails();
  // Waits until the page has received `n` messages; gives them in the order received.
  std::vector<std::string> WaitMessages(std::size_t n);

  // What the host did. Any thread.
  std::vector<std::string> Messages() const;
  std::map<std::string, bool> Settings() const;  // each BOOL setting the host put
  std::vector<std::string> Navigations() const;
  std::vector<std::string> Filters() const;
  bool Closed() const;
  bool HasBackground() const;
  COREWEBVIEW2_COLOR Background() const;
  std::vector<std::string> Breaches() const;

  // Shared with the fake's COM objects.
  struct State;

 private:
  bool onWindowThread(std::function<void()> task);
  static LRESULT CALLBACK windowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

  std::shared_ptr<State> state_;
  HWND pump_ = nullptr;  // message-only window on the shell's thread: runs posted tasks
  HRESULT environmentResult_ = S_OK;
  HRESULT controllerResult_ = S_OK;
};

}  // namespace mirvale::shell::test
