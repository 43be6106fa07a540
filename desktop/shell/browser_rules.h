// The access rules of browser mode, as pure functions over header values.
//
// Browser mode serves the page and the bridge on loopback only. What keeps other local
// programs and web pages out is a per-run secret token (sent in a header, compared in constant
// time) and the Host and Origin checks, on every request, that defeat DNS rebinding and
// cross-site requests.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/base/error.h"

namespace mirvale::shell {

// Header that carries the token on every bridge call. The page reads the token from its
// address's fragment (never sent to a server) and keeps it for its tab; no cookie is used, since
// a browser sends the cookies of 127.0.0.1 to every server on this machine.
inline constexpr std::string_view kTokenHeader = "X-Mirvale-Token";

// A fresh token: 64 lowercase hex digits from 32 bytes of the OS random source (getrandom).
std::expected<std::string, base::Error> NewToken();

// Equality whose running time does not depend on where the texts first differ.
bool ConstantTimeEqual(std::string_view a, std::string_view b);

// The values of every field called `name` (compared case-insensitively) in a request head as
// received: the request line, then header lines each ended by a line feed (a carriage return
// before it is dropped). Values are trimmed of spaces and tabs and otherwise as sent, never
// percent-decoded. The views point into `head`.
std::vector<std::string_view> RawHeaderValues(std::string_view head, std::string_view name);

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
