// NominatimClient: the geocoder over the Nominatim search service of OpenStreetMap.
//
// A call bounds every attempt by a deadline, retries the failures that may pass later (HTTP 429,
// HTTP 5xx, transport failures), honours Retry-After, otherwise waits per Backoff, and ends at once
// on a failure that cannot pass (no result, a 4xx answer, an answer it cannot read). Request
// starts to one endpoint are spaced process-wide by MinInterval, as the service's usage policy
// asks.
//
// Geocode may be called from any thread, by several threads at once, on one client. The fields
// are settings: set them before the client is shared, never while a call runs.
#pragma once

#include <chrono>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/clock.h"
#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/geocode/client.h"
#include "internal/geocode/http_client.h"

namespace mirvale::geocode {

class Pacer;  // pacer.h, internal

using Duration = std::chrono::nanoseconds;

inline constexpr const char* kDefaultUserAgent = "mirvale/1.0";
inline constexpr Duration kDefaultTimeout = std::chrono::seconds(10);
inline constexpr int kDefaultMaxAttempts = 3;
inline constexpr Duration kDefaultMinInterval = std::chrono::seconds(1);
// The default Backoff: 1 s, 2 s, 4 s.
std::vector<Duration> defaultBackoff();

// Configuration only; never changed by a call, so one client serves many threads. A zero field
// (empty text, absent pointer, zero or negative number, empty list) takes its default.
class NominatimClient : public Client {
 public:
  std::string BaseURL;                     // search endpoint without a query part
  std::string UserAgent;                   // value of the User-Agent header
  std::shared_ptr<HttpClient> HTTPClient;  // shared by concurrent calls
  Duration Timeout{0};                     // deadline of one attempt
  int MaxAttempts = 0;                     // attempts per call
  std::vector<Duration> Backoff;           // waits between attempts; <= 0 means no wait
  // Least time between the starts of two requests to BaseURL, across every client in the
  // process. Zero takes the default (1 s); a negative value turns the spacing off.
  Duration MinInterval{0};
  // The time that the waits between attempts and Retry-After are measured in; absent:
  // base::RealClock().
  std::shared_ptr<const base::Clock> Time;
  // The spacing of request starts; absent: the process's pacer (on the real clock), shared by
  // every client. Tests give a pacer of their own, on their own clock.
  std::shared_ptr<Pacer> Pacing;

  // Coordinates of the first result for "city uf". Errors: "geocode: cidade e UF sao
  // obrigatorios" for a blank city or uf; the caller's context error when it ends before an
  // attempt or during a wait; the error of an attempt that cannot pass; ErrServiceUnavailable
  // (with the last failure as text) when every attempt failed with one that may pass.
  std::expected<Coordinates, base::Error> Geocode(const base::Context& ctx, std::string_view city,
                                                  std::string_view uf) override;
};

// A client with every field set to its default and an HTTP client of its own.
std::shared_ptr<NominatimClient> NewNominatimClient();

}  // namespace mirvale::geocode
