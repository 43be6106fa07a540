// The page side of the bridge: the script that gives the page one asynchronous function per
// bound method, and its injection into the document.
//
// One script serves both backends. At run time it picks its transport by what exists: in the
// web view the shell has registered a script message handler with replies, so a call is posted
// to window.webkit.messageHandlers.<handler> as {"method","args"} JSON and the promise that
// postMessage returns carries the result's JSON text (or is rejected with the refusal); in a
// browser it POSTs the arguments as JSON to /bridge/<Method> on its own origin, with the session
// token in an X-Mirvale-Token header. The script takes the token from the address's fragment
// ("#token=..."), removes it from the address bar and keeps it in the tab's session storage, so
// that a reload of the tab still works.
#pragma once

#include <string>
#include <string_view>

#include "desktop/shell/shell.h"

namespace mirvale::shell {

// Name of the script message handler the web view registers for the bridge.
inline constexpr std::string_view kMessageHandler = "mirvale";

// The bridge script for `object`: defines window[object.name] with one function per method.
// Safe to place inside an inline <script> element (it never contains "</").
std::string BridgeScript(const BoundObject& object);

// `html` with `<script>script</script>` placed at the start of its <head>, so that it runs
// before the page's own scripts. Without a <head> it goes right after the <html> start tag (the
// parser then opens the head there), and without that at the start of the document (after a
// doctype, if any).
std::string InjectIntoHead(std::string_view html, std::string_view script);

}  // namespace mirvale::shell
