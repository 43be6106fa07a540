/*
 * Each task handed to Run is either queued for a spare idle worker or paired with a newly started
 * one. Workers wait on wake_ for more work until keepIdle_ passes, then add themselves to left_
 * and exit. The counts threads_, idle_ and running_, the queue and both thread lists are guarded
 * by mu_. change_ wakes WaitIdle and the destructor when a task ends or a worker leaves. Threads
 * that have left are moved out of alive_ by takeLeftLocked and joined outside the lock, either by
 * the next Run or by the destructor.
 */
#include "desktop/shell/call_threads.h"

#include <system_error>

namespace mirvale::shell {
namespace {

void joinAll(std::vector<std::thread>& threads) {
  for (std::thread& t : threads) t.join();
}

}  // namespace

CallThreads::CallThreads(std::chrono::milliseconds keepIdle) : keepIdle_(keepIdle) {}

CallThreads::~CallThreads() {
  std::vector<std::thread> left;
  {
    std::unique_lock lock(mu_);
    // Draining first means no queued task is dropped once stopping_ is set, since workers only
    // check stopping_ when the queue is empty.
    change_.wait(lock, [&] { return queue_.empty() && running_ == 0; });
    stopping_ = true;
    wake_.notify_all();
    // Every worker pushes itself onto left_ before decrementing threads_, so at zero
    // takeLeftLocked collects all of them.
    change_.wait(lock, [&] { return threads_ == 0; });
    left = takeLeftLocked();
  }
  joinAll(left);
}

base::Error CallThreads::Run(std::function<void()> task) {
  std::vector<std::thread> left;
  base::Error err;
  {
    std::lock_guard lock(mu_);
    left = takeLeftLocked();
    // Every queued task is already promised to one idle thread; only a spare idle thread can
    // take this one, else it gets a thread of its own.
    if (idle_ > queue_.size()) {
      queue_.push_back(std::move(task));
      wake_.notify_one();
    } else {
      // A std::list node keeps its iterator valid while other nodes are added or erased, so the
      // worker can be handed its own node; *self is filled while mu_ is still held, so
      // takeLeftLocked never moves an empty node.
      const ThreadList::iterator self = alive_.emplace(alive_.end());
      try {
        *self = std::thread([this, self] { work(self); });
        ++threads_;
        // The new thread blocks on mu_ until Run returns from this scope, then finds the task in
        // the queue before it ever counts itself idle.
        queue_.push_back(std::move(task));
      } catch (const std::system_error& e) {
        // The empty node is removed and the task is dropped, matching the returned error.
        alive_.erase(self);
        err = base::Error::Wrap("shell: cannot start a thread for the call",
                                base::SysError(e.code().value()));
      }
    }
  }
  // Joining under mu_ could deadlock, because a leaving worker still needs mu_ to get out of
  // work().
  joinAll(left);
  return err;
}

void CallThreads::WaitIdle() {
  std::unique_lock lock(mu_);
  change_.wait(lock, [&] { return queue_.empty() && running_ == 0; });
}

std::size_t CallThreads::Threads() const {
  std::lock_guard lock(mu_);
  return threads_;
}

std::vector<std::thread> CallThreads::takeLeftLocked() {
  std::vector<std::thread> taken;
  taken.reserve(left_.size());
  // Iterators in left_ survive erasing the other nodes, so each can be used in turn.
  for (const ThreadList::iterator it : left_) {
    taken.push_back(std::move(*it));
    alive_.erase(it);
  }
  left_.clear();
  return taken;
}

void CallThreads::work(ThreadList::iterator self) {
  std::unique_lock lock(mu_);
  while (true) {
    if (!queue_.empty()) {
      std::function<void()> task = std::move(queue_.front());
      queue_.pop_front();
      ++running_;
      lock.unlock();
      task();
      task = nullptr;  // whatever the task holds goes before the count says it is done
      lock.lock();
      --running_;
      change_.notify_all();
      continue;
    }
    // stopping_ is only honoured once the queue is empty, so queued tasks still run during
    // destruction.
    if (stopping_) break;
    ++idle_;
    const bool woke = wake_.wait_for(lock, keepIdle_, [&] { return !queue_.empty() || stopping_; });
    --idle_;
    // wait_for with a predicate returns false only when keepIdle_ ran out and there was still
    // nothing to do.
    if (!woke) break;  // idle for keepIdle_: leave
  }
  --threads_;
  left_.push_back(self);
  change_.notify_all();
}

}  // namespace mirvale::shell
