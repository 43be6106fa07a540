#include "internal/geocode/http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>

#include "internal/base/ascii.h"
#include "internal/base/quote.h"
#include "internal/geocode/client_choice.h"
#include "internal/geocode/text.h"

namespace mirvale::geocode {
namespace {

// Common HTTP clients and browsers give up at the tenth redirect in a row; so do we.
constexpr int kMaxRedirects = 10;
// How often a transfer in flight looks at its context, at most; the deadline itself is met
// exactly because the wait is cut to it.
constexpr auto kPollSlice = std::chrono::milliseconds(50);

CURLcode globalInit() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result;
}

struct EasyDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct MultiDeleter {
  void operator()(CURLM* h) const { curl_multi_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* h) const { curl_url_cleanup(h); }
};

std::optional<std::string> findHeader(const HeaderList& headers, std::string_view name) {
  for (const auto& [k, v] : headers) {
    if (base::EqualsIgnoreCase(k, name)) return v;
  }
  return std::nullopt;
}

// What one request/response exchange collects through libcurl's callbacks.
struct Exchange {
  const base::Context* ctx = nullptr;
  size_t limit = 0;
  std::string body;
  bool limitReached = false;
  int status = 0;         // of the latest status line
  HeaderList headers;     // of the latest answer head
  bool headDone = false;  // a final (non-1xx) head has been read in full
};

size_t onHeader(char* data, size_t size, size_t count, void* userp) {
  auto* ex = static_cast<Exchange*>(userp);
  const size_t len = size * count;
  std::string_view line(data, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.starts_with("HTTP/")) {
    // A new head (after a 1xx answer or a proxy's CONNECT answer) replaces the previous one.
    ex->headers.clear();
    ex->headDone = false;
    ex->status = 0;
    auto sp = line.find(' ');
    if (sp != std::string_view::npos) {
      for (size_t i = sp + 1; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
        ex->status = ex->status * 10 + (line[i] - '0');
      }
    }
  } else if (line.empty()) {
    if (ex->status >= 200) ex->headDone = true;
  } else if (line.front() == ' ' || line.front() == '\t') {
    if (!ex->headers.empty()) {
      ex->headers.back().second += ' ';
      ex->headers.back().second += base::StripAsciiBlanks(line);
    }
  } else if (auto colon = line.find(':'); colon != std::string_view::npos) {
    ex->headers.emplace_back(std::string(line.substr(0, colon)),
                             std::string(base::StripAsciiBlanks(line.substr(colon + 1))));
  }
  return len;
}

size_t onBody(char* data, size_t size, size_t count, void* userp) {
  auto* ex = static_cast<Exchange*>(userp);
  const size_t len = size * count;
  const size_t room = ex->limit - ex->body.size();
  if (len > room) {
    // Keep what fits and stop the transfer; Do treats this stop as the body's end.
    ex->body.append(data, room);
    ex->limitReached = true;
    return 0;
  }
  ex->body.append(data, len);
  return len;
}

int onProgress(void* userp, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* ex = static_cast<Exchange*>(userp);
  return ex->ctx->Done() ? 1 : 0;
}

// Errors name the address without its user information and query values: they reach the log
// and the page.
base::Error transportError(std::string_view url, const base::Error& cause) {
  return base::Error::Wrap("Get " + base::Quote(WithoutSecrets(url)), cause);
}

base::Error curlError(CURLcode code, const char* detail) {
  std::string text = detail && *detail ? detail : curl_easy_strerror(code);
  return base::Error::WithKind(std::move(text), std::make_shared<const CurlErrorKind>(code));
}

// A failure of libcurl's multi interface itself, not of the transfer it drives.
base::Error multiError(CURLMcode code) { return base::Error::New(curl_multi_strerror(code)); }

// Runs one transfer of `easy` to its end, looking at the context between waits so that its
// deadline or cancellation stops a transfer in flight. Returns the transfer's result, or the
// multi interface's code when driving it failed.
std::expected<CURLcode, CURLMcode> runTransfer(CURLM* multi, CURL* easy, const base::Context& ctx) {
  curl_multi_add_handle(multi, easy);
  const auto deadline = ctx.Deadline();
  std::expected<CURLcode, CURLMcode> result = CURLE_OK;
  for (;;) {
    int running = 0;
    if (const CURLMcode mc = curl_multi_perform(multi, &running); mc != CURLM_OK) {
      result = std::unexpected(mc);
      break;
    }
    bool finished = false;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multi, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        result = msg->data.result;
        finished = true;
      }
    }
    if (finished || running == 0) break;
    if (ctx.Done()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kPollSlice);
    if (deadline) {
      auto remaining =
          std::chrono::ceil<std::chrono::milliseconds>(*deadline - base::Context::Clock::now());
      wait = std::clamp(remaining, std::chrono::milliseconds(1), wait);
    }
    curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
  }
  curl_multi_remove_handle(multi, easy);
  return result;
}

bool isFollowedRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool validHeaderName(std::string_view name) {
  if (name.empty()) return false;
  return std::ranges::none_of(name, [](char c) {
    return c == ':' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\0';
  });
}

bool validHeaderValue(std::string_view value) {
  return std::ranges::none_of(value, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

}  // namespace

bool NoAnswer(const base::Error& err) {
  if (const CurlErrorKind* curl = err.As<CurlErrorKind>()) {
    switch (curl->code) {
      case CURLE_COULDNT_RESOLVE_PROXY:
      case CURLE_COULDNT_RESOLVE_HOST:
      case CURLE_COULDNT_CONNECT:
      case CURLE_OPERATION_TIMEDOUT: return true;
      default: return false;
    }
  }
  return err.Is(base::kDeadlineExceeded);
}

void HttpRequest::SetHeader(std::string_view name, std::string_view value) {
  for (auto& [k, v] : headers) {
    if (base::EqualsIgnoreCase(k, name)) {
      v = value;
      return;
    }
  }
  headers.emplace_back(std::string(name), std::string(value));
}

std::optional<std::string> HttpResponse::Header(std::string_view name) const {
  return findHeader(headers, name);
}

std::expected<HttpRequest, base::Error> HttpClient::NewRequest(const base::Context& ctx,
                                                               std::string url) {
  auto parseError = [&url](std::string_view why) {
    std::string msg = "parse ";
    msg += base::Quote(WithoutSecrets(url));
    msg += ": ";
    msg += why;
    return std::unexpected(base::Error::New(std::move(msg)));
  };
  if (url.find('\0') != std::string::npos) return parseError("invalid control character in URL");
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) return parseError("out of memory");
  if (CURLUcode rc = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0); rc != CURLUE_OK) {
    return parseError(curl_url_strerror(rc));
  }
  return HttpRequest{ctx, std::move(url), {}};
}

namespace {

// The request's headers as libcurl's list; a header field that could split the request (a
// line end, a colon in a name) is refused before anything is sent.
std::expected<std::unique_ptr<curl_slist, SlistDeleter>, base::Error> headerListOf(
    const HttpRequest& req) {
  std::unique_ptr<curl_slist, SlistDeleter> list;
  auto add = [&list](const std::string& line) {
    curl_slist* next = curl_slist_append(list.get(), line.c_str());
    if (next) {
      (void)list.release();
      list.reset(next);
    }
    return next != nullptr;
  };
  bool ok = true;
  for (const auto& [name, value] : req.headers) {
    if (!validHeaderName(name) || !validHeaderValue(value)) {
      return std::unexpected(transportError(
          req.url, base::Error::New("invalid header field for " + base::Quote(name))));
    }
    // "Name;" is libcurl's spelling of a header sent with an empty value.
    ok = ok && add(value.empty() ? name + ";" : name + ": " + value);
  }
  // Without this libcurl would add "Accept: */*" of its own.
  if (!findHeader(req.headers, "Accept")) ok = ok && add("Accept:");
  if (!ok) return std::unexpected(transportError(req.url, curlError(CURLE_OUT_OF_MEMORY, nullptr)));
  return list;
}

// The handle's settings for every transfer of one call: a plain GET over HTTP(S) with the
// certificate checked, the answer collected into `ex`, redirects left to the caller.
void configure(CURL* h, curl_slist* headers, const std::string& caFile, Exchange* ex,
               char* errorText) {
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  // A transfer stopped by its context while the name lookup still runs must not wait for the
  // resolver thread on removal: a hanging lookup (an unreachable name server) would hold the call
  // far past its deadline. The thread is left to finish and clean up after itself.
  curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  // Redirects are followed by the caller, not by libcurl, to count them and to follow only the
  // ordinary ones.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, caFile.c_str());
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, ex);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, ex);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, ex);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
}

}  // namespace

std::expected<HttpResponse, base::Error> HttpClient::Do(const HttpRequest& req,
                                                        size_t bodyLimit) const {
  if (CURLcode rc = globalInit(); rc != CURLE_OK) {
    return std::unexpected(transportError(req.url, curlError(rc, nullptr)));
  }
  auto headers = headerListOf(req);
  if (!headers) return std::unexpected(headers.error());
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
  if (!easy || !multi) {
    return std::unexpected(transportError(req.url, curlError(CURLE_OUT_OF_MEMORY, nullptr)));
  }
  Exchange ex;
  char errorText[CURL_ERROR_SIZE];
  CURL* h = easy.get();
  configure(h, headers->get(), options_.caFile, &ex, errorText);

  // One transfer per address, following ordinary redirects up to kMaxRedirects.
  std::string url = req.url;
  for (int redirects = 0;;) {
    ex = Exchange();
    ex.ctx = &req.ctx;
    ex.limit = bodyLimit;
    errorText[0] = '\0';
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    const std::expected<CURLcode, CURLMcode> rc = runTransfer(multi.get(), h, req.ctx);

    HttpResponse resp;
    if (!rc || (*rc != CURLE_OK && !(*rc == CURLE_WRITE_ERROR && ex.limitReached))) {
      base::Error cause = req.ctx.Err();
      if (!cause) cause = rc ? curlError(*rc, errorText) : multiError(rc.error());
      if (!ex.headDone) return std::unexpected(transportError(url, cause));
      resp.bodyErr = cause;
    }
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    resp.status = static_cast<int>(status);
    resp.headers = std::move(ex.headers);
    resp.body = std::move(ex.body);

    if (!isFollowedRedirect(resp.status)) return resp;
    // A blank Location names nowhere to go: the answer is returned as it is, like one without
    // the header.
    const std::optional<std::string> location = resp.Header("Location");
    if (!location || trimSpace(*location).empty()) return resp;
    char* next = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
    if (next == nullptr) {
      return std::unexpected(transportError(
          url, base::Error::New("failed to parse Location header " + base::Quote(*location))));
    }
    if (++redirects >= kMaxRedirects) {
      return std::unexpected(transportError(next, base::Error::New("stopped after 10 redirects")));
    }
    url = next;
  }
}

}  // namespace mirvale::geocode
