#include "internal/base/huge_pages.h"

namespace mirvale::base {

// Windows has no hint for memory already allocated: large pages must be asked for when
// allocating (VirtualAlloc with MEM_LARGE_PAGES) and need the lock-pages privilege, which an
// operator's account does not hold. Nothing to do.
void AdviseHugePages(void*, std::size_t) {}

}  // namespace mirvale::base
