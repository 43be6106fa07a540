// The page side of the bridge: the script that gives the page one asynchronous function per
// bound method, and its injection into the document.
//
// One script serves every backend and every bound object, and is fixed when the program is
// built (desktop/shell/bridge.js), so that the document's policy allows it by a hash taken then.
// The object's name and methods reach it in a JSON data block placed right before it. At run
// time it picks its transport by what exists: in the web view the shell has registered a script
// message handler with replies, so a call is posted to window.webkit.messageHandlers.<handler>
// as {"method","args"} JSON and the promise that postMessage returns carries the result's JSON
// text (or is rejected with the refusal); in a browser it POSTs the arguments as JSON to
// /bridge/<Method> on its own origin, with the session token in an X-Mirvale-Token header. The
// script takes the token from the address's fragment ("#token=..."), removes it from the address
// bar and keeps it in the tab's session storage, so that a reload of the tab still works.
#pragma once

#include <string>
#include <string_view>

#include "desktop/shell/shell.h"

namespace mirvale::shell {

// Name of the script message handler the web view registers for the bridge.
inline constexpr std::string_view kMessageHandler = "mirvale";

// The bridge script's exact text (ASCII, without "</").
std::string_view BridgeScript();

// The elements that give the page `object`: its data block, then the bridge script. No name can
// close either element (the data is ASCII JSON with "<" escaped).
std::string BridgeElements(const BoundObject& object);

// `html` with `elements` placed at the start of its <head>, so that they come before the page's
// own scripts. Without a <head> they go right after the <html> start tag (the parser then opens
// the head there), and without that at the start of the document (after a doctype, if any).
std::string InjectIntoHead(std::string_view html, std::string_view elements);

}  // namespace mirvale::shell
