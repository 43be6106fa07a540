/*
 * Context handles share one State behind a shared_ptr, holding a mutex, a condition variable, the
 * cancellation error, an optional deadline and weak links to children. Make links a child into its
 * parent under the parent's lock, keeping the earlier deadline and copying an error the parent
 * already has, so a later cancel flows down through CancelWith. A passed deadline is never stored
 * as an error: ErrLocked compares the clock on each read, and Wait caps its sleep at the deadline.
 */
#include "internal/base/context.h"

#include <algorithm>

namespace mirvale::base {

const Error kCanceled = Error::New("context canceled");
const Error kDeadlineExceeded = Error::New("context deadline exceeded");

struct Context::State {
  std::mutex mu;
  std::condition_variable cv;
  Error err;  // set once, on cancellation (deadlines are checked against the clock)
  std::optional<Clock::time_point> deadline;
  std::vector<std::weak_ptr<State>> children;

  // Marks this state and every live descendant as ended.
  void CancelWith(const Error& e) {
    // Live children are gathered under this state's lock and cancelled only after it is released,
    // so two states' mutexes are never held at once.
    std::vector<std::shared_ptr<State>> kids;
    {
      std::lock_guard<std::mutex> lock(mu);
      // Already ended: the first error stays, so a repeated Cancel or a parent's later cancel
      // changes nothing.
      if (err) return;
      err = e;
      for (auto& w : children) {
        if (auto c = w.lock()) kids.push_back(std::move(c));
      }
      children.clear();
    }
    cv.notify_all();
    for (auto& c : kids) c->CancelWith(e);
  }

  Error ErrLocked() const {
    if (err) return err;
    if (deadline && Clock::now() >= *deadline) return kDeadlineExceeded;
    return Error();
  }
};

Context Context::Background() { return Context(std::make_shared<State>()); }

Context Context::Make(const Context& parent, std::optional<Clock::time_point> deadline) {
  auto child = std::make_shared<State>();
  Error inherited;
  {
    std::lock_guard<std::mutex> lock(parent.state_->mu);
    auto pd = parent.state_->deadline;
    if (pd && (!deadline || *pd < *deadline)) deadline = pd;
    inherited = parent.state_->err;
    if (!inherited) {
      auto& kids = parent.state_->children;
      // Dead links are pruned on each new child, so a long-lived parent with many short-lived
      // children does not grow its list without bound.
      std::erase_if(kids, [](const std::weak_ptr<State>& w) { return w.expired(); });
      kids.push_back(child);
    }
  }
  child->deadline = deadline;
  if (inherited) child->err = inherited;
  return Context(std::move(child));
}

Context Context::WithCancel(const Context& parent) { return Make(parent, std::nullopt); }

Context Context::WithDeadline(const Context& parent, Clock::time_point deadline) {
  return Make(parent, deadline);
}

Context Context::WithTimeout(const Context& parent, Clock::duration timeout) {
  return Make(parent, Clock::now() + timeout);
}

void Context::Cancel() const { state_->CancelWith(kCanceled); }

Error Context::Err() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->ErrLocked();
}

std::optional<Context::Clock::time_point> Context::Deadline() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->deadline;
}

Error Context::Wait(Clock::duration d) const {
  auto until = Clock::now() + d;
  std::unique_lock<std::mutex> lock(state_->mu);
  if (state_->deadline && *state_->deadline < until) until = *state_->deadline;
  // Only cancellation notifies the condition variable; a deadline needs no wakeup because `until`
  // was already capped at it.
  state_->cv.wait_until(lock, until, [&] { return static_cast<bool>(state_->err); });
  return state_->ErrLocked();
}

}  // namespace mirvale::base
