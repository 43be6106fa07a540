/*
 * Checks AdviseHugePages on Linux through each mapping's VmFlags in /proc/self/smaps, where an
 * advised range shows the hg flag. It maps 12 MiB and places an 8 MiB buffer one MiB past a 2 MiB
 * boundary; madvise splits the mapping at the advised range, so only the three whole huge pages
 * from buffer + 1 MiB to buffer + 7 MiB should be marked.
 */
#include "internal/base/huge_pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace mirvale::base {
namespace {

// The VmFlags line of the mapping that holds `addr`, from /proc/self/smaps.
std::string flagsOf(const void* addr) {
  std::ifstream smaps("/proc/self/smaps");
  const auto at = reinterpret_cast<std::uintptr_t>(addr);
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    std::uintptr_t lo = 0, hi = 0;
    char dash = 0;
    std::istringstream range(line);
    // A mapping's header starts "lo-hi" in hex with no colon before its first space; attribute
    // lines fail one of these checks, so `inside` changes only on headers.
    if (range >> std::hex >> lo >> dash >> hi && dash == '-' &&
        line.find(' ') != std::string::npos && line.find(':') > line.find(' ')) {
      inside = lo <= at && at < hi;
    } else if (inside && line.starts_with("VmFlags:")) {
      return line;
    }
  }
  return "";
}

bool hugePagesOff() {
  std::ifstream setting("/sys/kernel/mm/transparent_hugepage/enabled");
  std::string text;
  std::getline(setting, text);
  // An unreadable setting counts as off.
  return text.empty() || text.find("[never]") != std::string::npos;
}

TEST(AdviseHugePages, MarksTheAlignedMiddleOnly) {
  if (hugePagesOff()) GTEST_SKIP() << "huge pages are off on this system";
  constexpr std::size_t kMiB = 1 << 20;
  // Eight MiB, placed so that the buffer starts one MiB past a huge-page boundary.
  char* area = static_cast<char*>(
      ::mmap(nullptr, 12 * kMiB, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(area, MAP_FAILED);
  const std::uintptr_t aligned =
      (reinterpret_cast<std::uintptr_t>(area) + 2 * kMiB - 1) & ~(2 * kMiB - 1);
  char* buffer = reinterpret_cast<char*>(aligned) + kMiB;
  AdviseHugePages(buffer, 8 * kMiB);
  EXPECT_EQ(flagsOf(buffer).find(" hg"), std::string::npos) << "the unaligned head";
  EXPECT_NE(flagsOf(buffer + kMiB).find(" hg"), std::string::npos) << "the first whole huge page";
  EXPECT_NE(flagsOf(buffer + 6 * kMiB).find(" hg"), std::string::npos)
      << "the last whole huge page";
  EXPECT_EQ(flagsOf(buffer + 7 * kMiB).find(" hg"), std::string::npos) << "the unaligned tail";
  // Smaller than a huge page: nothing to mark.
  AdviseHugePages(area, kMiB);
  EXPECT_EQ(flagsOf(area).find(" hg"), std::string::npos);
  ::munmap(area, 12 * kMiB);
}

}  // namespace
}  // namespace mirvale::base
