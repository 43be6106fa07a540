// The geocoder: the Client interface that the registry service sees, and NominatimClient, its
// implementation over the Nominatim search service of OpenStreetMap.
//
// A call bounds every attempt by a deadline, retries the failures that may pass later (HTTP 429,
// HTTP 5xx, transport failures), honours Retry-After, otherwise waits per Backoff, and ends at once
// on a failure that cannot pass (no result, a 4xx answer, an answer it cannot read). Request
// starts to one endpoint are spaced process-wide by MinInterval, as the service's usage policy
// asks.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/geocode/http_client.h"

namespace mirvale::geocode {

struct Coordinates {
  double lat = 0;
  double lon = 0;
};

class Client {
 public:
  virtual ~Client() = default;
  // Latitude and longitude of `city` in `uf`. Safe to call from several threads at once.
  // The context bounds the whole call (attempts and waits).
  virtual std::expected<Coordinates, base::Error> Geocode(const base::Context& ctx,
                                                          std::string_view city,
                                                          std::string_view uf) = 0;
};

using Duration = std::chrono::nanoseconds;

// Fixed errors; callers find them anywhere in a chain of causes with Is().
extern const base::Error ErrNotFound;            // 200 with no result
extern const base::Error ErrInvalidResponse;     // an answer the client cannot use
extern const base::Error ErrClientStatus;        // a 4xx answer other than 429
extern const base::Error ErrServiceUnavailable;  // every attempt failed with a failure that may pass

// The kind of an answer that may pass on a later attempt (429 or 5xx); found with As<>.
class retryableError : public base::ErrorKind {
 public:
  retryableError(int statusCode, std::string cutBody)
      : status(statusCode), body(std::move(cutBody)) {}
  // "resposta HTTP <status>: <body>", or "resposta HTTP <status>" when the body is empty.
  std::string Error() const;

  const int status;
  const std::string body;  // as cut by truncate()
};

// An error of kind retryableError whose text is the kind's Error().
base::Error newRetryableError(int status, std::string body);

inline constexpr const char* kDefaultBaseURL = "https://nominatim.openstreetmap.org/search";
inline constexpr const char* kDefaultUserAgent = "mirvale/1.0";
inline constexpr Duration kDefaultTimeout = std::chrono::seconds(10);
inline constexpr int kDefaultMaxAttempts = 3;
inline constexpr Duration kDefaultMinInterval = std::chrono::seconds(1);
// The default Backoff: 1 s, 2 s, 4 s.
std::vector<Duration> defaultBackoff();
// At most this many bytes of a response body are read.
inline constexpr size_t kMaxBodyBytes = 1 << 20;
// Error texts carry at most this many bytes of a response body.
inline constexpr size_t kMaxErrorBodyBytes = 200;

// Configuration only; never changed by a call, so one client serves many threads. A zero field
// (empty text, absent client, zero or negative number, empty list) takes its default.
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

  // Coordinates of the first result for "city uf". Errors: "geocode: cidade e UF sao
  // obrigatorios" for a blank city or uf; the caller's context error when it ends before an
  // attempt or during a wait; the error of an attempt that cannot pass; ErrServiceUnavailable
  // (with the last failure as text) when every attempt failed with one that may pass.
  std::expected<Coordinates, base::Error> Geocode(const base::Context& ctx, std::string_view city,
                                                  std::string_view uf) override;

  // The steps of Geocode, open for tests.

  // A copy of this client's settings with every zero field set to its default.
  NominatimClient clone() const;
  // Back-off before attempt `attempt` (numbered from 1, so from 2 on): Backoff[attempt - 2],
  // or the last entry past the end of the list.
  Duration backoffFor(int attempt) const;

  struct attemptResult {
    Duration nextWait{0};  // Retry-After of a 429/5xx answer, else zero
    Coordinates coordinates;
    base::Error err;
  };
  // One request to `url` within its own deadline (Timeout, bounded by ctx). Call on clone().
  attemptResult doAttempt(const base::Context& ctx, const std::string& url) const;
};

// A client with every field set to its default and an HTTP client of its own.
std::shared_ptr<NominatimClient> NewNominatimClient();

// Like NewNominatimClient, with BaseURL taken from the environment variable
// MIRVALE_NOMINATIM_URL when that is set and not blank (read when called, so call it after the
// .env file has been applied).
std::shared_ptr<NominatimClient> NewNominatimClientFromEnv();

// BaseURL + "?format=json&q=" + city + "+" + uf + "&limit=1", city and uf trimmed and escaped.
std::string buildURL(std::string_view baseURL, std::string_view city, std::string_view uf);

// Whether a failed attempt may pass on a later one: a retryableError anywhere in the chain yes;
// ErrClientStatus, ErrInvalidResponse or ErrNotFound no; any other error (transport, deadline,
// request building, body reading) yes.
bool isRetryable(const base::Error& err);

// The body as error text: at most its first 200 bytes, then "..." when it was longer.
std::string truncate(std::string_view body);

}  // namespace mirvale::geocode
