// The steps of NominatimClient::Geocode, open for its tests.
//
// Internal to the geocoder: included by its implementation and its tests only. Every function
// here is safe to call from any thread; none changes the client it is given.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "internal/base/context.h"
#include "internal/base/error.h"
#include "internal/geocode/nominatim_client.h"

namespace mirvale::geocode {

// At most this many bytes of a response body are read.
inline constexpr size_t kMaxBodyBytes = 1 << 20;
// Error texts carry at most this many bytes of a response body.
inline constexpr size_t kMaxErrorBodyBytes = 200;

// The kind of an answer that may pass on a later attempt (429 or 5xx); found with As<>.
class RetryableError : public base::ErrorKind {
 public:
  RetryableError(int statusCode, std::string cutBody)
      : status(statusCode), body(std::move(cutBody)) {}
  // "resposta HTTP <status>: <body>", or "resposta HTTP <status>" when the body is empty.
  std::string Error() const;

  const int status;
  const std::string body;  // as cut by truncate()
};

// An error of kind RetryableError whose text is the kind's Error().
base::Error newRetryableError(int status, std::string body);

// A copy of `client`'s settings with every zero field set to its default.
NominatimClient withDefaults(const NominatimClient& client);

// Back-off before attempt `attempt` (numbered from 1, so from 2 on): Backoff[attempt - 2],
// or the last entry past the end of the list.
Duration backoffFor(const NominatimClient& settings, int attempt);

struct AttemptResult {
  Duration nextWait{0};  // Retry-After of a 429/5xx answer, else zero
  Coordinates coordinates;
  base::Error err;
  // The attempt failed before any answer came, within the caller's time (NoAnswer, the caller's
  // context still running): the service could not be reached.
  bool unanswered = false;
};
// One request to `url` within its own deadline (Timeout, bounded by ctx). Call with settings
// from withDefaults().
AttemptResult doAttempt(const NominatimClient& settings, const base::Context& ctx,
                        const std::string& url);

// BaseURL + "?format=json&q=" + city + "+" + uf + "&limit=1", city and uf trimmed and escaped.
std::string buildURL(std::string_view baseURL, std::string_view city, std::string_view uf);

// " (sem resposta do geocodificador; para trabalhar sem rede: MIRVALE_GEOCODER=builtin)", the end
// of the error of a call none of whose attempts got an answer.
extern const std::string_view kOfflineHint;

// Whether a failed attempt may pass on a later one: a RetryableError anywhere in the chain yes;
// ErrClientStatus, ErrInvalidResponse or ErrNotFound no; any other error (transport, deadline,
// request building, body reading) yes.
bool isRetryable(const base::Error& err);

// The body as error text: at most its first 200 bytes, then "..." when it was longer.
std::string truncate(std::string_view body);

}  // namespace mirvale::geocode
