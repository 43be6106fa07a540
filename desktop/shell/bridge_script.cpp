#include "desktop/shell/bridge_script.h"

#include <nlohmann/json.hpp>

#include "internal/base/ascii.h"

namespace mirvale::shell {
namespace {

// JSON as a JavaScript literal fit for an inline script: ASCII only, and "<" escaped so that no
// name can close the element.
std::string scriptLiteral(const nlohmann::json& value) {
  const std::string text =
      value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out.push_back(c);
    }
  }
  return out;
}

constexpr std::string_view kBody = R"JS(
  var wk = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[HANDLER];
  function viaMessage(method, args) {
    // Inside a promise, so that a failure to post rejects rather than throws.
    return new Promise(function (resolve) {
      resolve(wk.postMessage(JSON.stringify({ method: method, args: args })));
    }).then(
      function (text) { return JSON.parse(text); },
      function (e) { throw e instanceof Error ? e : new Error(String(e)); });
  }
  // Browser mode's session token: handed over in the address's fragment ("#token=..."), which
  // the browser never sends to a server, then kept for this tab only (so that a reload works)
  // and taken out of the address bar and the history.
  var token = "";
  function sessionToken() {
    var found = /(?:^#|&)token=([0-9a-f]+)(?:&|$)/.exec(location.hash);
    var store = null;
    try { store = window.sessionStorage; } catch (e) { store = null; }
    if (found) {
      try { if (store) store.setItem(STORE_KEY, found[1]); } catch (e) { /* kept in memory */ }
      history.replaceState(history.state, "", location.pathname + location.search);
      return found[1];
    }
    try { return (store && store.getItem(STORE_KEY)) || ""; } catch (e) { return ""; }
  }
  if (!wk) token = sessionToken();
  function viaFetch(method, args) {
    return fetch("/bridge/" + encodeURIComponent(method), {
      method: "POST",
      credentials: "omit",
      cache: "no-store",
      headers: { "Content-Type": "application/json", "X-Mirvale-Token": token },
      body: JSON.stringify(args)
    }).then(function (r) {
      return r.text().then(function (text) {
        var body = null;
        try { body = text ? JSON.parse(text) : null; } catch (e) { body = null; }
        if (!r.ok) throw new Error((body && body.error) || ("HTTP " + r.status));
        return body;
      });
    });
  }
  var call = wk ? viaMessage : viaFetch;
  var ns = {};
  METHODS.forEach(function (m) {
    ns[m] = function () { return call(m, Array.prototype.slice.call(arguments)); };
  });
  window[NAME] = Object.freeze(ns);
})();
)JS";

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Position just past the start tag `<name ...>` (ASCII case-insensitive), or npos.
std::size_t afterStartTag(std::string_view html, std::string_view name) {
  for (std::size_t i = html.find('<'); i != std::string_view::npos; i = html.find('<', i + 1)) {
    if (i + 1 + name.size() > html.size()) return std::string_view::npos;
    if (!base::StartsWithIgnoreCase(html.substr(i + 1), name)) continue;
    const std::size_t next = i + 1 + name.size();
    // "<header" is not "<head".
    if (next < html.size() && html[next] != '>' && html[next] != '/' && !isSpace(html[next])) {
      continue;
    }
    const std::size_t close = html.find('>', next);
    return close == std::string_view::npos ? std::string_view::npos : close + 1;
  }
  return std::string_view::npos;
}

}  // namespace

std::string BridgeScript(const BoundObject& object) {
  nlohmann::json methods = nlohmann::json::array();
  for (const BoundMethod& m : object.methods) methods.push_back(m.name);
  std::string s = "(function () {\n  \"use strict\";\n";
  s += "  var NAME = " + scriptLiteral(object.name) + ";\n";
  s += "  var HANDLER = " + scriptLiteral(std::string(kMessageHandler)) + ";\n";
  s += "  var METHODS = " + scriptLiteral(methods) + ";\n";
  s += "  var STORE_KEY = \"mirvale_token\";";
  s += kBody;
  return s;
}

std::string InjectIntoHead(std::string_view html, std::string_view script) {
  std::size_t at = afterStartTag(html, "head");
  if (at == std::string_view::npos) at = afterStartTag(html, "html");
  if (at == std::string_view::npos) {
    at = 0;
    const std::size_t doctype = afterStartTag(html, "!doctype");
    if (doctype != std::string_view::npos) at = doctype;
  }
  std::string out;
  out.reserve(html.size() + script.size() + 17);
  out.append(html.substr(0, at)).append("<script>").append(script).append("</script>");
  out.append(html.substr(at));
  return out;
}

}  // namespace mirvale::shell
