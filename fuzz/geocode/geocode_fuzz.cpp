// Feeds arbitrary bytes to what the geocoder reads from the network: the body of a 200 answer
// and the Retry-After header, checking the promises each makes about its result.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "internal/base/quote.h"
#include "internal/geocode/answer.h"
#include "internal/geocode/retry_after.h"
#include "internal/geocode/text.h"

using namespace mirvale::geocode;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);

  auto coords = decodeAnswer(input);
  if (!coords && !coords.error().Is(ErrNotFound) && !coords.error().Is(ErrInvalidResponse)) {
    std::abort();  // every failure of a 200 answer is one of the two
  }

  using namespace std::chrono;
  const system_clock::time_point now = sys_days{2025y / March / 5} + 14h + 29min + 50s;
  const nanoseconds wait = parseRetryAfter(input, now);
  if (wait < nanoseconds::zero() || wait > kMaxRetryAfter) std::abort();

  const std::string_view trimmed = trimSpace(input);
  if (trimmed.data() < input.data() ||
      trimmed.data() + trimmed.size() > input.data() + input.size()) {
    std::abort();
  }
  (void)mirvale::base::Quote(input);
  (void)queryEscape(input);
  return 0;
}
