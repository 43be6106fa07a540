// Error values with wrapped causes.
//
// An Error is either empty (no error) or a message with an optional cause, forming a chain.
// Copies share identity: a fixed error value (a sentinel such as "not found") is declared once
// and returned or wrapped by copy, and Is() finds it anywhere in a chain by identity, never by
// text. Kinds carry typed data (an errno, an HTTP status) and are found through the chain with
// As<K>(). Errors are immutable and safe to share between threads.
//
// The type is [[nodiscard]]: a call whose error is dropped is a compiler warning. Where a drop is
// deliberate, say so at the call site with `(void)call();` and a comment why.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>

namespace mirvale::base {

// Typed payload of an error; subclass it and find it with Error::As<K>().
class ErrorKind {
 public:
  virtual ~ErrorKind() = default;
};

class [[nodiscard]] Error {
 public:
  // The empty value: no error.
  Error() = default;

  // A new error with its own identity and no cause.
  static Error New(std::string message);
  // The one way to add context to a cause: the text reads "context: <cause's text>" and `cause`
  // is the next link of the chain, so Is() and As<K>() still find it.
  static Error Wrap(std::string_view context, Error cause);
  // A fixed error made specific: the text reads "<sentinel's text>: detail", and `sentinel` is
  // the next link of the chain, so Is(sentinel) holds. This is Wrap with the texts the other way
  // round, for errors whose fixed text must come first.
  static Error WithDetail(const Error& sentinel, std::string_view detail);
  // Like New/Wrap, carrying a kind that As<K>() can find.
  static Error WithKind(std::string message, std::shared_ptr<const ErrorKind> kind,
                        Error cause = Error());

  explicit operator bool() const { return node_ != nullptr; }
  bool ok() const { return node_ == nullptr; }

  // The full text; empty for no error.
  const std::string& message() const;
  // The next link of the chain; empty when there is none.
  Error cause() const;

  // True when `target` (by identity) is this error or any error in its chain of causes.
  bool Is(const Error& target) const;

  // The first kind of type K found along the chain, or nullptr.
  template <class K>
  const K* As() const {
    for (const Node* n = node_.get(); n != nullptr; n = n->cause.get()) {
      if (const K* k = dynamic_cast<const K*>(n->kind.get())) return k;
    }
    return nullptr;
  }

  // Same identity (not text) as `other`.
  bool SameAs(const Error& other) const { return node_ == other.node_; }

 private:
  struct Node {
    std::string message;
    std::shared_ptr<const Node> cause;
    std::shared_ptr<const ErrorKind> kind;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

  std::shared_ptr<const Node> node_;
};

// Free-function spelling for readability at call sites: Is(err, kErrNotFound).
inline bool Is(const Error& err, const Error& target) { return err.Is(target); }

// An operating-system error: errno and the platform's text for it (strerror).
class SysErrorKind : public ErrorKind {
 public:
  explicit SysErrorKind(int code) : code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

// The errno carried anywhere in `err`'s chain, or 0 when it carries none. Only the operating
// system's own answer counts, never the error's text.
int ErrnoOf(const Error& err);

// An error for errno `code`, whose text is the platform's description of it.
Error SysError(int code);
// Like SysError, prefixed "op path: " as the platform's path errors read.
Error PathError(std::string_view op, std::string_view path, int code);

}  // namespace mirvale::base
