/*
 * Turns page messages into bound calls and posts one JSON answer for each message that has a
 * usable id. OnMessage refuses bad calls at once on its caller's thread and hands good ones to
 * calls_, whose threads answer through answer(). answer() and Shutdown share mu_ and closed_, so
 * no post follows Shutdown.
 */
#include "desktop/shell/web_message_bridge.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "desktop/shell/bound_call.h"

namespace mirvale::shell {
namespace {

using json = nlohmann::json;

// The message's id: a whole number the page's bridge chose. Anything else cannot be answered.
std::optional<long long> messageId(std::string_view text) {
  const json msg = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!msg.is_object()) return std::nullopt;
  const auto id = msg.find("id");
  // An id such as "7" or 1.5 fails here, so the message is dropped unanswered.
  if (id == msg.end() || !id->is_number_integer()) return std::nullopt;
  return id->get<long long>();
}

}  // namespace

std::string AnswerResult(long long id, std::string_view resultJson) {
  // resultJson is spliced in unchanged, so it must already be JSON text: id 2 with ["a"] gives
  // {"id":2,"result":["a"]}.
  return "{\"id\":" + std::to_string(id) + ",\"result\":" + std::string(resultJson) + "}";
}

std::string AnswerError(long long id, std::string_view message) {
  return "{\"id\":" + std::to_string(id) + ",\"error\":" + JsonString(message) + "}";
}

WebMessageBridge::WebMessageBridge(BoundObject bound, Post post)
    : bound_(std::move(bound)), post_(std::move(post)) {}

WebMessageBridge::~WebMessageBridge() { Shutdown(); }

void WebMessageBridge::answer(std::string text) {
  std::lock_guard lock(mu_);
  if (!closed_) post_(std::move(text));
}

void WebMessageBridge::OnMessage(std::string_view text) {
  {
    std::lock_guard lock(mu_);
    // answer() checks closed_ again, because Shutdown may begin between here and the post.
    if (closed_) return;
  }
  const std::optional<long long> id = messageId(text);
  if (!id) return;
  auto call = ParsePageCall(bound_, text);
  if (!call) {
    answer(AnswerError(*id, call.error().message()));
    return;
  }
  const base::Error started = calls_.Run([this, id = *id, call = std::move(*call)] {
    const auto result = InvokeCall(call);
    answer(result ? AnswerResult(id, *result) : AnswerError(id, result.error().message()));
  });
  // A set error means the task never ran, so it is answered here instead.
  if (started) answer(AnswerError(*id, started.message()));
}

void WebMessageBridge::Shutdown() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  // Waits outside mu_, because calls that are finishing take mu_ in answer().
  calls_.WaitIdle();
}

}  // namespace mirvale::shell
