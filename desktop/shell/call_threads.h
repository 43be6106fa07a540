// Runs every bound call on a thread of its own, without paying for a new thread each time.
//
// A task never waits behind another: it goes to a thread that is idle, or to a new one. A thread
// whose task has finished stays idle for a while (keepIdle) and takes the next task, then exits
// when none comes; starting a thread costs more than a typical call's own work. Thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "internal/base/error.h"

namespace mirvale::shell {

class CallThreads {
 public:
  explicit CallThreads(std::chrono::milliseconds keepIdle = std::chrono::seconds(10));
  // Waits for the running tasks; idle threads leave at once, and every thread has ended (its
  // thread-local state torn down too) before this returns.
  ~CallThreads();
  CallThreads(const CallThreads&) = delete;
  CallThreads& operator=(const CallThreads&) = delete;

  // Starts `task` on an idle thread or a new one. An error only when no thread could be started
  // (the task then does not run).
  base::Error Run(std::function<void()> task);

  // Blocks until no task is queued or running.
  void WaitIdle();

  // Threads alive now (busy or idle).
  std::size_t Threads() const;

 private:
  using ThreadList = std::list<std::thread>;
  void work(ThreadList::iterator self);
  // Takes the threads that have left, to be joined outside the lock.
  std::vector<std::thread> takeLeftLocked();

  const std::chrono::milliseconds keepIdle_;
  mutable std::mutex mu_;
  std::condition_variable wake_;    // tasks queued or stopping
  std::condition_variable change_;  // a task finished or a thread left
  std::deque<std::function<void()>> queue_;
  // Every thread started is joined: a thread that merely left could still be tearing down its
  // thread-local state (OpenSSL's, for one) while the program exits.
  ThreadList alive_;
  std::vector<ThreadList::iterator> left_;  // threads that have left, not yet joined
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  std::size_t running_ = 0;
  bool stopping_ = false;
};

}  // namespace mirvale::shell
