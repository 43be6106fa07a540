// Lines for a file descriptor (standard output) that never hold up the caller.
//
// Write only queues the line; a thread of the writer's own does the writing. When nobody reads
// the other end (a pipe whose reader stopped, a terminal on hold), that thread blocks, the queue
// fills up to its limit and further lines are dropped: the caller never waits for the
// descriptor. Each line is written whole or not at all. Thread-safe.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace mirvale::desktop {

class QueuedLineWriter {
 public:
  // Writes to `fd`, which the writer does not own, holding at most `maxQueuedBytes` of lines
  // not yet written. No thread is started before the first line.
  QueuedLineWriter(int fd, std::size_t maxQueuedBytes);
  // Lines still queued go on being written by the writer's thread, which ends once the queue is
  // empty; so `fd` must stay open as long as lines may be queued.
  ~QueuedLineWriter();
  QueuedLineWriter(const QueuedLineWriter&) = delete;
  QueuedLineWriter& operator=(const QueuedLineWriter&) = delete;

  // Queues `line` (its line feed included). False when it was dropped: the queue is full, or the
  // writer's thread cannot start.
  bool Write(std::string line);

  // Waits at most `timeout` until every queued line has been handed to the descriptor. True
  // when none is left.
  bool Flush(std::chrono::milliseconds timeout);

  // Lines dropped so far.
  std::size_t Dropped() const;

 private:
  struct State;
  static void writeQueue(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// The process's standard output, as the activity log writes to it: at most 64 KiB waiting.
QueuedLineWriter& StandardOutputLines();

}  // namespace mirvale::desktop
