/*
 * Builds the immutable nodes of error chains: each constructor makes one new shared Node, which is
 * the error's identity, pointing at a cause and optionally a kind. Is walks the chain comparing
 * node addresses, so only copies of the same value match. SysError and PathError attach a
 * SysErrorKind, which ErrnoOf reads through As.
 */
#include "internal/base/error.h"

#include "internal/base/os_error_text.h"

namespace mirvale::base {

Error Error::New(std::string message) {
  return Error(std::make_shared<const Node>(Node{std::move(message), nullptr, nullptr}));
}

Error Error::Wrap(std::string_view context, Error cause) {
  std::string text;
  // The 2 is the length of the ": " separator.
  text.reserve(context.size() + 2 + cause.message().size());
  text.append(context).append(": ").append(cause.message());
  return Error(
      std::make_shared<const Node>(Node{std::move(text), std::move(cause.node_), nullptr}));
}

Error Error::WithDetail(const Error& sentinel, std::string_view detail) {
  std::string text;
  text.reserve(sentinel.message().size() + 2 + detail.size());
  text.append(sentinel.message()).append(": ").append(detail);
  // The sentinel's node is shared, not moved, since the caller keeps the sentinel.
  return Error(std::make_shared<const Node>(Node{std::move(text), sentinel.node_, nullptr}));
}

Error Error::WithKind(std::string message, std::shared_ptr<const ErrorKind> kind, Error cause) {
  return Error(std::make_shared<const Node>(
      Node{std::move(message), std::move(cause.node_), std::move(kind)}));
}

const std::string& Error::message() const {
  static const std::string kEmpty;
  return node_ ? node_->message : kEmpty;
}

Error Error::cause() const { return node_ ? Error(node_->cause) : Error(); }

bool Error::Is(const Error& target) const {
  // An empty target matches only an empty error; the loop below never meets a null node, so it
  // could not decide this case.
  if (!target.node_) return !node_;
  for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
    if (n == target.node_.get()) return true;
  }
  return false;
}

Error SysError(int code) {
  return Error::WithKind(ErrnoText(code), std::make_shared<const SysErrorKind>(code));
}

int ErrnoOf(const Error& err) {
  const SysErrorKind* sys = err.As<SysErrorKind>();
  return sys == nullptr ? 0 : sys->code();
}

Error PathError(std::string_view op, std::string_view path, int code) {
  std::string context;
  context.append(op).append(" ").append(path);
  return Error::Wrap(context, SysError(code));
}

}  // namespace mirvale::base
