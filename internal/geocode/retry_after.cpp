/*
 * Turns a Retry-After header value into a wait. parseRetryAfter first reads the value as a signed
 * whole count of seconds, otherwise as an HTTP date. parseHTTPDate tries three date layouts, each
 * a chain of Scanner steps that fills a Fields record, which toTime checks and turns into a
 * moment. Both paths cap the wait at kMaxRetryAfter.
 */
#include "internal/geocode/retry_after.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <limits>

#include "internal/geocode/text.h"

namespace mirvale::geocode {
namespace {

using namespace std::chrono;

constexpr std::array<std::string_view, 7> kShortDays = {"Mon", "Tue", "Wed", "Thu",
                                                        "Fri", "Sat", "Sun"};
constexpr std::array<std::string_view, 7> kLongDays = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// A cursor over the text of a date; every step consumes its part or reports failure.
class Scanner {
 public:
  explicit Scanner(std::string_view s) : s_(s) {}

  bool literal(std::string_view lit) {
    if (!s_.starts_with(lit)) return false;
    s_.remove_prefix(lit.size());
    return true;
  }

  template <size_t N>
  bool oneOf(const std::array<std::string_view, N>& names, int* index = nullptr) {
    for (size_t i = 0; i < N; ++i) {
      if (literal(names[i])) {
        if (index) *index = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }

  // Exactly `width` decimal digits.
  bool digits(size_t width, int& out) {
    // Nothing is consumed on failure; a sign or space among the digits fails the step.
    if (s_.size() < width) return false;
    int v = 0;
    for (size_t i = 0; i < width; ++i) {
      if (s_[i] < '0' || s_[i] > '9') return false;
      v = v * 10 + (s_[i] - '0');
    }
    s_.remove_prefix(width);
    out = v;
    return true;
  }

  // asctime's day of the month: two digits, or one digit padded with a space (or unpadded).
  bool asctimeDay(int& out) {
    // The padding space is optional: in "Nov  6" the caller's separator takes the first space and
    // this step the second, and "Nov 6" and "Nov 16" also read.
    literal(" ");
    if (digits(2, out)) return true;
    return digits(1, out);
  }

  bool atEnd() const { return s_.empty(); }

 private:
  std::string_view s_;
};

struct Fields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

bool clock(Scanner& sc, Fields& f) {
  return sc.digits(2, f.hour) && sc.literal(":") && sc.digits(2, f.minute) && sc.literal(":") &&
         sc.digits(2, f.second);
}

// Sun, 06 Nov 1994 08:49:37 GMT
bool imfFixdate(std::string_view s, Fields& f) {
  Scanner sc(s);
  int m = 0;
  bool ok = sc.oneOf(kShortDays) && sc.literal(", ") && sc.digits(2, f.day) && sc.literal(" ") &&
            sc.oneOf(kMonths, &m) && sc.literal(" ") && sc.digits(4, f.year) && sc.literal(" ") &&
            clock(sc, f) && sc.literal(" GMT") && sc.atEnd();
  // Month indexes are 0-based, hence the +1; the caller uses f only when ok is true.
  f.month = m + 1;
  return ok;
}

// Sunday, 06-Nov-94 08:49:37 GMT
bool rfc850(std::string_view s, Fields& f) {
  Scanner sc(s);
  int m = 0;
  int yy = 0;
  bool ok = sc.oneOf(kLongDays) && sc.literal(", ") && sc.digits(2, f.day) && sc.literal("-") &&
            sc.oneOf(kMonths, &m) && sc.literal("-") && sc.digits(2, yy) && sc.literal(" ") &&
            clock(sc, f) && sc.literal(" GMT") && sc.atEnd();
  f.month = m + 1;
  // Example: 94 gives 1994, 68 gives 2068, 69 gives 1969.
  f.year = yy >= 69 ? 1900 + yy : 2000 + yy;
  return ok;
}

// Sun Nov  6 08:49:37 1994
bool asctime(std::string_view s, Fields& f) {
  Scanner sc(s);
  int m = 0;
  bool ok = sc.oneOf(kShortDays) && sc.literal(" ") && sc.oneOf(kMonths, &m) && sc.literal(" ") &&
            sc.asctimeDay(f.day) && sc.literal(" ") && clock(sc, f) && sc.literal(" ") &&
            sc.digits(4, f.year) && sc.atEnd();
  f.month = m + 1;
  return ok;
}

std::optional<sys_seconds> toTime(const Fields& f) {
  // Digits cannot be negative, so only upper bounds are checked, and second 60 fails. ymd.ok()
  // rejects days such as 31 February or 29 February 2021.
  if (f.hour > 23 || f.minute > 59 || f.second > 59) return std::nullopt;
  const year_month_day ymd{year{f.year}, month{static_cast<unsigned>(f.month)},
                           day{static_cast<unsigned>(f.day)}};
  if (!ymd.ok()) return std::nullopt;
  return sys_days{ymd} + hours{f.hour} + minutes{f.minute} + seconds{f.second};
}

// A decimal integer with an optional sign that fits in 64 bits.
std::optional<int64_t> parseInteger(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  uint64_t magnitude = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  constexpr auto kMax = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  if (negative) {
    // The magnitude is read unsigned so that -9223372036854775808, one past the positive maximum,
    // still fits and maps to the smallest int64_t.
    if (magnitude > kMax + 1) return std::nullopt;
    return magnitude == kMax + 1 ? std::numeric_limits<int64_t>::min()
                                 : -static_cast<int64_t>(magnitude);
  }
  if (magnitude > kMax) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

}  // namespace

std::optional<sys_seconds> parseHTTPDate(std::string_view value) {
  // The first layout that parses decides: a date that fits a layout but fails toTime gives
  // nothing, and the next layout is not tried.
  for (auto form : {imfFixdate, rfc850, asctime}) {
    Fields f;
    if (form(value, f)) return toTime(f);
  }
  return std::nullopt;
}

nanoseconds parseRetryAfter(std::string_view value, system_clock::time_point now) {
  value = trimSpace(value);
  if (value.empty()) return nanoseconds::zero();
  if (auto n = parseInteger(value)) {
    // Example: "5" gives 5 s and "-3" zero. Counts at or above kMaxRetryAfter, 3,153,600,000 s,
    // are capped before the conversion to nanoseconds, which would overflow for a count near the
    // int64 maximum.
    if (*n <= 0) return nanoseconds::zero();
    return *n >= kMaxRetryAfter.count() ? nanoseconds(kMaxRetryAfter) : nanoseconds(seconds(*n));
  }
  auto date = parseHTTPDate(value);
  if (!date) return nanoseconds::zero();
  // Whole seconds first, so that a date centuries away cannot overflow the nanosecond count.
  const auto nowSeconds = floor<seconds>(now);
  const seconds ahead = date->time_since_epoch() - nowSeconds.time_since_epoch();
  // A date within the current whole second of now counts as not in the future.
  if (ahead <= seconds::zero()) return nanoseconds::zero();
  if (ahead >= kMaxRetryAfter) return nanoseconds(kMaxRetryAfter);
  // Example: now 14:29:50.250 and a date of 14:30:00 give ahead 10 s; minus the 250 ms fraction of
  // now, the wait is 9,750 ms.
  const nanoseconds wait = nanoseconds(ahead) - (now - nowSeconds);
  return wait > nanoseconds::zero() ? wait : nanoseconds::zero();
}

}  // namespace mirvale::geocode
