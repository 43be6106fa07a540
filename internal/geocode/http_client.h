// A small HTTP client over libcurl: GET requests bound to a context, TLS verified against the
// system's CA store, ordinary redirects followed, response bodies read up to a limit. The
// Nominatim client's transport; libcurl itself stays out of this header.
//
// One HttpClient may be used by any number of threads at once: it holds settings only, and each
// request runs on easy and multi handles of its own.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "internal/base/context.h"
#include "internal/base/error.h"

namespace mirvale::geocode {

// A failure reported by libcurl; `code` is its CURLcode.
class CurlErrorKind : public base::ErrorKind {
 public:
  explicit CurlErrorKind(int curlCode) : code(curlCode) {}
  const int code;
};

// True when `err`, a failure of HttpClient::Do, means that no answer came from the server: its
// name did not resolve, the connection was refused or could not be made, or the request's
// context ended before the answer's head arrived. Not for a failure after an answer (a redirect
// loop, a body cut short) or of the request itself (a malformed address).
bool NoAnswer(const base::Error& err);

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// A GET request: the address, the headers of the program's own and the context that bounds it.
struct HttpRequest {
  base::Context ctx;
  std::string url;
  HeaderList headers;

  // Sets (or replaces) the header `name`.
  void SetHeader(std::string_view name, std::string_view value);
};

struct HttpResponse {
  int status = 0;
  HeaderList headers;  // of the final answer, in the order received
  std::string body;    // at most the limit given to Do
  // Set when the body could not be read to its end (the answer's head was read); the body
  // holds what arrived.
  base::Error bodyErr;

  // The first value of header `name` (compared without regard to case), if present.
  std::optional<std::string> Header(std::string_view name) const;
};

class HttpClient {
 public:
  struct Options {
    // A PEM file of CA certificates to trust instead of the system store. For tests only.
    std::string caFile;
  };

  HttpClient() = default;
  explicit HttpClient(Options options) : options_(std::move(options)) {}

  // A GET request for `url` bound to `ctx`. Fails when `url` is not an absolute URL.
  static std::expected<HttpRequest, base::Error> NewRequest(const base::Context& ctx,
                                                            std::string url);

  // Sends `req`. Follows 301, 302, 303, 307 and 308 answers whose Location is not blank (any
  // other answer, those without a Location included, is returned as it is); the tenth redirect
  // in a row fails with "stopped after 10 redirects". Reads at most `bodyLimit` bytes
  // of the body and leaves the rest unread without error. A transport failure reads
  // `Get "<address>": <cause>`; when the request's context ends first, the cause is the
  // context's error ("context deadline exceeded", "context canceled"), kept in the chain.
  std::expected<HttpResponse, base::Error> Do(const HttpRequest& req, size_t bodyLimit) const;

 private:
  Options options_;
};

}  // namespace mirvale::geocode
