/*
 * Fills a buffer from the system's preferred generator through BCryptGenRandom, in pieces no
 * larger than a ULONG can count.
 */
#include "internal/base/random.h"

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <climits>

#include "internal/base/win32.h"

namespace mirvale::base {

Error FillRandom(std::span<std::byte> out) {
  std::size_t have = 0;
  while (have < out.size()) {
    // A buffer over ULONG_MAX bytes takes several calls; each successful call fills its whole
    // chunk.
    const ULONG chunk = static_cast<ULONG>(std::min<std::size_t>(out.size() - have, ULONG_MAX));
    const NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data() + have),
                                            chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // The NTSTATUS is dropped: any failure is reported as ERROR_GEN_FAILURE.
    if (!BCRYPT_SUCCESS(status)) return Win32Error(ERROR_GEN_FAILURE);
    have += chunk;
  }
  return Error();
}

}  // namespace mirvale::base
