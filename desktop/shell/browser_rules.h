// The access rules of browser mode, as pure functions over header values.
//
// Browser mode serves the page and the bridge on loopback only. What keeps other local
// programs and web pages out is a per-run secret token (cookie or header, compared in constant
// time) and the Host and Origin checks that defeat DNS rebinding and cross-site requests.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace mirvale::shell {

// Prefix of the session cookie's name; the port follows it. A browser sends the cookies of
// 127.0.0.1 to every port, so each instance needs a name of its own.
inline constexpr std::string_view kTokenCookiePrefix = "mirvale_token_";
// Header that carries the token for clients without the cookie.
inline constexpr std::string_view kTokenHeader = "X-Mirvale-Token";

// A fresh token: 64 lowercase hex digits from 32 bytes of the OS random source (getrandom).
std::expected<std::string, base::Error> NewToken();

// Equality whose running time does not depend on where the texts first differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// Every value of cookie `name` in a Cookie header ("a=1; mirvale_token_8123=..."), in order.
// Another local page can plant a cookie of the same name that the browser sends first, so
// callers look at all of them.
std::vector<std::string_view> FindCookies(std::string_view cookieHeader, std::string_view name);

// "mirvale_token_<port>".
std::string TokenCookieName(int port);

// The Set-Cookie value that hands the token to the page served on `port`.
std::string TokenCookie(std::string_view token, int port);

// Host must be exactly 127.0.0.1:port or localhost:port (host name compared case-insensitively).
// On port 80 the port may be left out, as browsers do.
bool HostAllowed(std::string_view host, int port);

// Origin must be http://127.0.0.1:port or http://localhost:port (callers skip an absent header).
// On port 80 the port may be left out, as browsers do.
bool OriginAllowed(std::string_view origin, int port);

// A Content-Length value: decimal digits only, no sign, no spaces inside, no overflow.
std::optional<std::uint64_t> ParseContentLength(std::string_view value);

// True for a Content-Type of application/json, with or without parameters.
bool IsJsonContentType(std::string_view contentType);

}  // namespace mirvale::shell
