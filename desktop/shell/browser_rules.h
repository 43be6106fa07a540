// The access rules of browser mode, as pure functions over header values.
//
// Browser mode serves the page and the bridge on loopback only. What keeps other local
// programs and web pages out is a per-run secret token (cookie or header, compared in constant
// time) and the Host and Origin checks that defeat DNS rebinding and cross-site requests.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "internal/base/error.h"

namespace mirvale::shell {

// Name of the session cookie that carries the token.
inline constexpr std::string_view kTokenCookie = "mirvale_token";
// Header that carries the token for clients without the cookie.
inline constexpr std::string_view kTokenHeader = "X-Mirvale-Token";

// A fresh token: 64 lowercase hex digits from 32 bytes of the OS random source (getrandom).
std::expected<std::string, base::Error> NewToken();

// Equality whose running time does not depend on where the texts first differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// The value of cookie `name` in a Cookie header ("a=1; mirvale_token=...").
std::optional<std::string_view> FindCookie(std::string_view cookieHeader, std::string_view name);

// The Set-Cookie value that hands the token to the page.
std::string TokenCookie(std::string_view token);

// Host must be exactly 127.0.0.1:port or localhost:port (host name compared case-insensitively).
bool HostAllowed(std::string_view host, int port);

// Origin must be http://127.0.0.1:port or http://localhost:port (callers skip an absent header).
bool OriginAllowed(std::string_view origin, int port);

// True for a Content-Type of application/json, with or without parameters.
bool IsJsonContentType(std::string_view contentType);

}  // namespace mirvale::shell
