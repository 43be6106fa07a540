// The bridge over a web view whose messages have no replies (WebView2's web messages).
//
// The page posts {"id":N,"method":"M","args":[...]} (the same call as every other transport,
// plus the number that pairs it with its answer); the host answers with one message,
// {"id":N,"result":R} or {"id":N,"error":"text"}, when the call ends. Each call runs on a thread of
// its own, so answers come back in the order the calls finish. Thread-safe.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "desktop/shell/call_threads.h"
#include "desktop/shell/shell.h"

namespace mirvale::shell {

class WebMessageBridge {
 public:
  // Delivers an answer to the page. Called from the calls' threads (and from OnMessage's caller
  // for a refused call), never after Shutdown has returned; it must be thread-safe.
  using Post = std::function<void(std::string answer)>;

  WebMessageBridge(BoundObject bound, Post post);
  // Shutdown().
  ~WebMessageBridge();
  WebMessageBridge(const WebMessageBridge&) = delete;
  WebMessageBridge& operator=(const WebMessageBridge&) = delete;

  // One message from the page. A call is started on a thread of its own; a refused one is
  // answered at once with its error (a message without a usable id cannot be answered and is
  // dropped). After Shutdown, messages are ignored.
  void OnMessage(std::string_view text);

  // Waits for the calls in flight to finish; their answers, which have no page left to go to, are
  // dropped. Afterwards nothing is posted.
  void Shutdown();

 private:
  void answer(std::string text);

  const BoundObject bound_;
  const Post post_;
  std::mutex mu_;
  bool closed_ = false;  // guarded by mu_; posts happen under mu_ so none follows Shutdown
  CallThreads calls_;    // last: its destructor waits for the calls that use the members above
};

// The answer messages, as the page's bridge reads them.
std::string AnswerResult(long long id, std::string_view resultJson);
std::string AnswerError(long long id, std::string_view message);

}  // namespace mirvale::shell
