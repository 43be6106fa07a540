#include "internal/base/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace mirvale::base {

void AdviseHugePages(void* p, std::size_t n) {
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t from = (start + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t to = (start + n) & ~(kHuge - 1);
  // Only the aligned middle: a huge page spilling past the buffer would take memory it does not
  // own. Failure (no huge pages here) leaves the buffer as it was.
  if (to > from) (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
}

}  // namespace mirvale::base
