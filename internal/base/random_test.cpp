#include "internal/base/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace mirvale::base {
namespace {

// Whether the 32 bytes of `a` and `b` at `at` are equal.
bool samePiece(const std::vector<std::byte>& a, const std::vector<std::byte>& b, std::size_t at) {
  const auto from = static_cast<std::ptrdiff_t>(at);
  return std::equal(a.begin() + from, a.begin() + from + 32, b.begin() + from);
}

TEST(RandomTest, FillsEveryByteOfBuffersOfAnySize) {
  // 0 and 1 at the edges; 256 is the most getrandom guarantees in one call, so the larger sizes
  // may take several; the last is larger than the 32 MiB a single call can return.
  for (std::size_t size : {0u, 1u, 32u, 256u, 257u, 4096u, (32u << 20) + 1u}) {
    std::vector<std::byte> first(size);
    ASSERT_TRUE(FillRandom(first).ok()) << size;
    std::vector<std::byte> second = first;
    ASSERT_TRUE(FillRandom(second).ok()) << size;
    // A byte the loop skipped keeps its value in both fills. Each 32-byte piece, the last one
    // ending at the buffer's end, must change (a false alarm: one chance in 2^256 a piece).
    if (size < 32) continue;
    for (std::size_t at = 0; at + 32 <= size; at += 32) {
      EXPECT_FALSE(samePiece(first, second, at)) << "size " << size << ", piece at " << at;
    }
    EXPECT_FALSE(samePiece(first, second, size - 32)) << "size " << size << ", last piece";
  }
}

}  // namespace
}  // namespace mirvale::base
