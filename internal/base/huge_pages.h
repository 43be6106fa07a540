// Large buffers that are filled at once (a whole file read in one go) fault in a page at a time;
// on virtual machines each fault costs microseconds, so a few megabytes cost milliseconds. Backed
// by huge pages they fault in a few times instead.
#pragma once

#include <cstddef>

namespace mirvale::base {

// Asks the kernel to back the whole huge pages inside [p, p + n) with huge pages when they are
// first touched. A hint only: nothing happens for a buffer smaller than one huge page (2 MiB),
// nor where the system has huge pages turned off. Call it before the buffer is written.
void AdviseHugePages(void* p, std::size_t n);

}  // namespace mirvale::base
