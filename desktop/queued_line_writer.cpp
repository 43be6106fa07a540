#include "desktop/queued_line_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace mirvale::desktop {

// Shared by the writer and its thread, so that the thread can finish the queue after the writer
// has gone.
struct QueuedLineWriter::State {
  State(int descriptor, std::size_t limit) : fd(descriptor), maxQueuedBytes(limit) {}

  const int fd;
  const std::size_t maxQueuedBytes;
  std::mutex mu;
  std::condition_variable change;  // a line queued, a line written, or the writer gone
  std::deque<std::string> queue;   // guarded by mu
  std::size_t queuedBytes = 0;     // guarded by mu; includes the line being written
  bool threadRunning = false;      // guarded by mu
  bool writerGone = false;         // guarded by mu
  std::size_t dropped = 0;         // guarded by mu
};

namespace {

// The whole of `text`, unless the descriptor fails; a failed line is lost, as an unread
// standard output loses it.
void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // In chunks a 32-bit count holds (the Windows C runtime's write takes one).
    const auto chunk = static_cast<unsigned>(std::min<std::size_t>(text.size() - done, 1u << 30));
    const ssize_t n = ::write(fd, text.data() + done, chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

// The writer's thread: writes the queued lines in order, without the lock while it writes, and
// ends once the writer has gone and the queue is empty.
void QueuedLineWriter::writeQueue(std::shared_ptr<State> state) {
  std::unique_lock lock(state->mu);
  while (true) {
    state->change.wait(lock, [&] { return !state->queue.empty() || state->writerGone; });
    if (state->queue.empty()) break;
    std::string next = std::move(state->queue.front());
    state->queue.pop_front();
    lock.unlock();
    writeAll(state->fd, next);  // may block for ever; only this thread waits
    lock.lock();
    state->queuedBytes -= next.size();
    state->change.notify_all();
  }
  state->threadRunning = false;
}

QueuedLineWriter::QueuedLineWriter(int fd, std::size_t maxQueuedBytes)
    : state_(std::make_shared<State>(fd, maxQueuedBytes)) {}

QueuedLineWriter::~QueuedLineWriter() {
  std::lock_guard lock(state_->mu);
  state_->writerGone = true;
  state_->change.notify_all();
}

bool QueuedLineWriter::Write(std::string line) {
  State& s = *state_;
  std::lock_guard lock(s.mu);
  if (s.queuedBytes + line.size() > s.maxQueuedBytes) {
    ++s.dropped;
    return false;
  }
  if (!s.threadRunning) {
    try {
      std::thread(writeQueue, state_).detach();
    } catch (const std::system_error&) {
      ++s.dropped;
      return false;
    }
    s.threadRunning = true;
  }
  s.queuedBytes += line.size();
  s.queue.push_back(std::move(line));
  s.change.notify_all();
  return true;
}

bool QueuedLineWriter::Flush(std::chrono::milliseconds timeout) {
  State& s = *state_;
  std::unique_lock lock(s.mu);
  return s.change.wait_for(lock, timeout, [&] { return s.queuedBytes == 0; });
}

std::size_t QueuedLineWriter::Dropped() const {
  std::lock_guard lock(state_->mu);
  return state_->dropped;
}

QueuedLineWriter& StandardOutputLines() {
  // Never destroyed: its thread may still be blocked on standard output when the process ends.
  static QueuedLineWriter* const writer = new QueuedLineWriter(STDOUT_FILENO, 64 * 1024);
  return *writer;
}

}  // namespace mirvale::desktop
