/*
 * Runs one geocoding call against the Nominatim search service as a loop of attempts. Geocode
 * fills zero settings with withDefaults and builds one URL. Each attempt checks the caller's
 * context, waits (the last answer's Retry-After, else backoffFor), takes a pacer slot for BaseURL,
 * then runs doAttempt. doAttempt maps the HTTP status to coordinates or an error, and isRetryable
 * decides whether the loop goes on. If no attempt succeeds and none fails for good, the last error
 * becomes ErrServiceUnavailable, gaining kOfflineHint and UnreachableKind when nothing answered.
 */
#include "internal/geocode/nominatim_client.h"

#include <cstdlib>

#include "internal/geocode/answer.h"
#include "internal/geocode/nominatim_internal.h"
#include "internal/geocode/pacer.h"
#include "internal/geocode/retry_after.h"
#include "internal/geocode/text.h"

namespace mirvale::geocode {

namespace {

// The process's shared HTTP client for clients that were given none.
std::shared_ptr<HttpClient> defaultHttpClient() {
  // Built once, on first use, and then shared by every client that withDefaults fills in.
  static const auto client = std::make_shared<HttpClient>();
  return client;
}

}  // namespace

const std::string_view kOfflineHint =
    " (sem resposta do geocodificador; para trabalhar sem rede: MIRVALE_GEOCODER=builtin)";

std::string RetryableError::Error() const {
  std::string msg = "resposta HTTP " + std::to_string(status);
  if (!body.empty()) msg += ": " + body;
  return msg;
}

base::Error newRetryableError(int status, std::string body) {
  // The message is read from the kind before the kind is moved into the error; after the move the
  // pointer is empty.
  auto kind = std::make_shared<const RetryableError>(status, std::move(body));
  std::string msg = kind->Error();
  return base::Error::WithKind(std::move(msg), std::move(kind));
}

std::vector<Duration> defaultBackoff() {
  return {std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(4)};
}

// Unlike withDefaults, which falls back to the process-wide HTTP client, this gives each client an
// HTTP client of its own; Time and Pacing stay absent and are filled per call.
std::shared_ptr<NominatimClient> NewNominatimClient() {
  auto c = std::make_shared<NominatimClient>();
  c->BaseURL = kDefaultBaseURL;
  c->UserAgent = kDefaultUserAgent;
  c->HTTPClient = std::make_shared<HttpClient>();
  c->Timeout = kDefaultTimeout;
  c->MaxAttempts = kDefaultMaxAttempts;
  c->Backoff = defaultBackoff();
  c->MinInterval = kDefaultMinInterval;
  return c;
}

// Works on a copy, so Geocode never writes the shared client's fields. MinInterval is replaced
// only when zero: a negative value survives and makes Pacer::Pace return at once.
NominatimClient withDefaults(const NominatimClient& client) {
  NominatimClient c = client;
  if (c.BaseURL.empty()) c.BaseURL = kDefaultBaseURL;
  if (c.UserAgent.empty()) c.UserAgent = kDefaultUserAgent;
  if (!c.HTTPClient) c.HTTPClient = defaultHttpClient();
  if (c.Timeout <= Duration::zero()) c.Timeout = kDefaultTimeout;
  if (c.MaxAttempts <= 0) c.MaxAttempts = kDefaultMaxAttempts;
  if (c.Backoff.empty()) c.Backoff = defaultBackoff();
  if (c.MinInterval == Duration::zero()) c.MinInterval = kDefaultMinInterval;
  if (!c.Time) c.Time = base::RealClock();
  if (!c.Pacing) c.Pacing = Pacer::Shared();
  return c;
}

Duration backoffFor(const NominatimClient& settings, int attempt) {
  const std::vector<Duration>& backoff = settings.Backoff;
  if (backoff.empty()) return Duration::zero();
  // Attempt 2 reads index 0, and attempt 1 also maps to 0. With 1 s, 2 s, 4 s, attempt 3 waits 2 s
  // and attempt 6, past the end, waits 4 s.
  const auto index = static_cast<size_t>(attempt < 2 ? 0 : attempt - 2);
  return index < backoff.size() ? backoff[index] : backoff.back();
}

std::string buildURL(std::string_view baseURL, std::string_view city, std::string_view uf) {
  std::string url(baseURL);
  url += "?format=json&q=";
  url += queryEscape(trimSpace(city));
  url += '+';
  url += queryEscape(trimSpace(uf));
  url += "&limit=1";
  return url;
}

bool isRetryable(const base::Error& err) {
  if (!err) return false;
  if (err.As<RetryableError>() != nullptr) return true;
  if (err.Is(ErrClientStatus) || err.Is(ErrInvalidResponse)) return false;
  if (err.Is(ErrNotFound)) return false;
  return true;
}

std::string truncate(std::string_view body) {
  // Example: a 250-byte body becomes its first 200 bytes plus "...", 203 bytes; a 200-byte body is
  // kept whole.
  if (body.size() <= kMaxErrorBodyBytes) return std::string(body);
  std::string cut(body.substr(0, kMaxErrorBodyBytes));
  cut += "...";
  return cut;
}

AttemptResult doAttempt(const NominatimClient& settings, const base::Context& ctx,
                        const std::string& url) {
  // The attempt's context puts Timeout on top of the caller's, so an attempt ends at whichever
  // deadline comes first.
  const base::Context attemptCtx = base::Context::WithTimeout(ctx, settings.Timeout);
  const base::ScopedCancel release(attemptCtx);

  auto req = HttpClient::NewRequest(attemptCtx, url);
  if (!req) return {Duration::zero(), {}, base::Error::Wrap("construindo requisicao", req.error())};
  req->SetHeader("User-Agent", settings.UserAgent);
  req->SetHeader("Accept", "application/json");

  auto resp = settings.HTTPClient->Do(*req, kMaxBodyBytes);
  // unanswered is set only while the caller's own context still runs, so a call the caller
  // cancelled is not reported as an unreachable service.
  if (!resp) return {Duration::zero(), {}, resp.error(), NoAnswer(resp.error()) && !ctx.Done()};
  if (resp->bodyErr) return {Duration::zero(), {}, base::Error::Wrap("lendo corpo", resp->bodyErr)};

  // Retry-After is read from every answer but carried out only for 429 and 5xx.
  const Duration retryAfter =
      parseRetryAfter(resp->Header("Retry-After").value_or(""), settings.Time->WallNow());
  const int status = resp->status;
  if (status == 429 || status >= 500) {
    return {retryAfter, {}, newRetryableError(status, truncate(resp->body))};
  }
  if (status >= 300 && status <= 399) {
    return {Duration::zero(),
            {},
            base::Error::WithDetail(ErrInvalidResponse, "redirecionamento nao suportado (status " +
                                                            std::to_string(status) + ")")};
  }
  if (status == 200) {
    auto coords = decodeAnswer(resp->body);
    if (!coords) return {Duration::zero(), {}, coords.error()};
    return {Duration::zero(), *coords, base::Error()};
  }
  // Reached for 1xx and for 2xx other than 200; all that is left below is 4xx other than 429.
  if (status < 300) {
    return {
        Duration::zero(),
        {},
        base::Error::WithDetail(ErrInvalidResponse, "status inesperado " + std::to_string(status))};
  }
  const std::string detail = "status " + std::to_string(status) + ": " + truncate(resp->body);
  return {Duration::zero(), {}, base::Error::WithDetail(ErrClientStatus, detail)};
}

std::expected<Coordinates, base::Error> NominatimClient::Geocode(const base::Context& ctx,
                                                                 std::string_view city,
                                                                 std::string_view uf) {
  if (trimSpace(city).empty() || trimSpace(uf).empty()) {
    return std::unexpected(base::Error::New("geocode: cidade e UF sao obrigatorios"));
  }
  const NominatimClient settings = withDefaults(*this);
  const std::string url = buildURL(settings.BaseURL, city, uf);

  base::Error lastErr;
  bool answered = false;  // some attempt reached the service
  Duration nextWait = Duration::zero();
  // With defaults, three 503 answers without Retry-After run attempt 1, wait 1 s, attempt 2, wait
  // 2 s, attempt 3, then return ErrServiceUnavailable.
  for (int attempt = 1; attempt <= settings.MaxAttempts; ++attempt) {
    if (base::Error err = ctx.Err()) return std::unexpected(err);
    if (attempt >= 2) {
      // The previous answer's Retry-After wins over Backoff; nextWait is reset after each attempt,
      // so a later failure without it falls back to backoffFor. A wait of zero or less skips
      // waiting.
      const Duration wait = nextWait > Duration::zero() ? nextWait : backoffFor(settings, attempt);
      if (wait > Duration::zero()) {
        const base::Clock& clock = *settings.Time;
        if (base::Error err = clock.WaitUntil(ctx, clock.Now() + wait)) {
          return std::unexpected(err);
        }
      }
    }
    // Pacing comes after the back-off, so the slot for BaseURL is taken just before the request
    // goes out.
    if (base::Error err = settings.Pacing->Pace(ctx, settings.BaseURL, settings.MinInterval)) {
      return std::unexpected(err);
    }
    AttemptResult r = doAttempt(settings, ctx, url);
    if (!r.err) return r.coordinates;
    if (!isRetryable(r.err)) return std::unexpected(r.err);
    lastErr = r.err;
    // Any failure not marked unanswered, including a request-building or body-reading error,
    // counts as the service having answered.
    answered = answered || !r.unanswered;
    nextWait = r.nextWait;
  }
  // The last failure goes in as text only: callers see the service as unavailable, not the
  // particular status or transport failure.
  base::Error unavailable = base::Error::WithDetail(ErrServiceUnavailable, lastErr.message());
  if (answered) return std::unexpected(unavailable);
  // Nothing answered at all: most likely no network, which the built-in coordinates work
  // without; the kind lets a caller stop asking.
  return std::unexpected(base::Error::WithKind(unavailable.message() + std::string(kOfflineHint),
                                               std::make_shared<const UnreachableKind>(),
                                               unavailable));
}

}  // namespace mirvale::geocode
