// The writer of standard output's lines against a real pipe whose reader stalls.
#include "desktop/queued_line_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace mirvale::desktop {
namespace {

class PipeTest : public ::testing::Test {
 protected:
  // A non-blocking read end lets drain stop once the pipe is empty, because read then fails
  // instead of waiting.
  void SetUp() override {
    ASSERT_EQ(::pipe(fds_), 0);
    ASSERT_EQ(::fcntl(fds_[0], F_SETFL, O_NONBLOCK), 0);
  }
  void TearDown() override {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  // Everything the pipe holds now.
  std::string drain() {
    std::string out;
    char buf[65536];
    ssize_t n;
    while ((n = ::read(fds_[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    return out;
  }
  int writeEnd() const { return fds_[1]; }
  int readEnd() const { return fds_[0]; }

 private:
  int fds_[2] = {-1, -1};
};

// "line 00042\n"
std::string numbered(int i) {
  // Five digits keep every line at 11 bytes for numbers below 100000, which the byte-stepping
  // check relies on.
  char buf[16];
  std::snprintf(buf, sizeof buf, "line %05d\n", i);
  return buf;
}

TEST_F(PipeTest, WhileTheReaderStallsLinesAreDroppedWholeAndTheRestArriveInOrder) {
  QueuedLineWriter writer(writeEnd(), 1000);
  constexpr int kLines = 20000;  // 220 KB: three times what the pipe and the queue hold
  int accepted = 0;
  // Nothing reads yet, so the writer's thread blocks on the full pipe and the 1000-byte queue soon
  // refuses lines.
  for (int i = 0; i < kLines; ++i) accepted += writer.Write(numbered(i)) ? 1 : 0;
  EXPECT_LT(accepted, kLines);
  EXPECT_EQ(writer.Dropped(), static_cast<std::size_t>(kLines - accepted));

  std::string arrived;
  // Each drain frees pipe room so the blocked thread resumes, and Flush turns true only once every
  // accepted line is handed over.
  do {
    arrived += drain();
  } while (!writer.Flush(std::chrono::milliseconds(10)));
  arrived += drain();

  int count = 0;
  int last = -1;
  // Stepping 11 bytes at a time, a torn line would misalign and fail here; rising numbers show
  // order, with gaps only where lines were dropped.
  for (std::size_t at = 0; at < arrived.size(); at += 11, ++count) {
    int n = -1;
    ASSERT_EQ(std::sscanf(arrived.c_str() + at, "line %05d\n", &n), 1) << "at byte " << at;
    ASSERT_EQ(arrived.substr(at, 11), numbered(n));
    ASSERT_GT(n, last);
    last = n;
  }
  EXPECT_EQ(count, accepted);
}

TEST_F(PipeTest, LinesQueuedWhenTheWriterGoesAreStillWritten) {
  {
    QueuedLineWriter writer(writeEnd(), 1000);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(writer.Write(numbered(i)));
  }
  std::string arrived;
  pollfd p{readEnd(), POLLIN, 0};
  while (arrived.size() < 33 && ::poll(&p, 1, 10000) > 0) arrived += drain();
  EXPECT_EQ(arrived, numbered(0) + numbered(1) + numbered(2));
}

}  // namespace
}  // namespace mirvale::desktop
