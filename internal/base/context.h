// Cancellation and deadlines passed down a call.
//
// A Context is a cheap handle (copies share state). A child made with WithCancel, WithDeadline or
// WithTimeout ends when its parent ends, when its own deadline passes, or when Cancel() is
// called on it. Err() then gives kCanceled ("context canceled") or kDeadlineExceeded
// ("context deadline exceeded"). Wait() sleeps but wakes as soon as the context ends, so every
// wait of a call honours the caller's cancellation. All methods are thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "internal/base/error.h"

namespace mirvale::base {

extern const Error kCanceled;
extern const Error kDeadlineExceeded;

class Context {
 public:
  using Clock = std::chrono::steady_clock;

  // A context that never ends.
  static Context Background();
  static Context WithCancel(const Context& parent);
  // The child's deadline is the earlier of `deadline` and the parent's.
  static Context WithDeadline(const Context& parent, Clock::time_point deadline);
  static Context WithTimeout(const Context& parent, Clock::duration timeout);

  // Ends this context and its descendants with kCanceled (no effect once ended).
  void Cancel() const;

  // Empty while running; kCanceled or kDeadlineExceeded once ended.
  Error Err() const;
  bool Done() const { return static_cast<bool>(Err()); }
  std::optional<Clock::time_point> Deadline() const;

  // Sleeps for `d` or until the context ends. Returns the context's error if it ended first,
  // else the empty error.
  Error Wait(Clock::duration d) const;

 private:
  struct State;
  explicit Context(std::shared_ptr<State> s) : state_(std::move(s)) {}
  static Context Make(const Context& parent, std::optional<Clock::time_point> deadline);

  std::shared_ptr<State> state_;
};

// Cancels the context when it goes out of scope: releases a deadline on every way out.
class ScopedCancel {
 public:
  explicit ScopedCancel(Context ctx) : ctx_(std::move(ctx)) {}
  ~ScopedCancel() { ctx_.Cancel(); }
  ScopedCancel(const ScopedCancel&) = delete;
  ScopedCancel& operator=(const ScopedCancel&) = delete;

 private:
  Context ctx_;
};

}  // namespace mirvale::base
