(function () {
  "use strict";
  // The bound object's name and methods, from the JSON data block the shell places right before
  // this script: the script itself is the same for every object, so that the document's policy
  // can allow it by a hash taken when the program is built.
  var data = document.currentScript && document.currentScript.previousElementSibling;
  if (!data || data.type !== "application/json") throw new Error("mirvale: bridge data missing");
  var bound = JSON.parse(data.textContent);
  var HANDLER = "mirvale";
  var STORE_KEY = "mirvale_token";
  var wk = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers[HANDLER];
  // WebView2's web messages have no replies: each call carries a number and its answer, a
  // message of its own ({"id","result"} or {"id","error"}), comes back with the same number.
  var wv = !wk && window.chrome && window.chrome.webview;
  var pending = Object.create(null);
  var nextId = 1;
  if (wv) {
    wv.addEventListener("message", function (e) {
      var msg = null;
      try { msg = typeof e.data === "string" ? JSON.parse(e.data) : null; } catch (err) { msg = null; }
      if (!msg || typeof msg.id !== "number" || !(msg.id in pending)) return;
      var p = pending[msg.id];
      delete pending[msg.id];
      if ("error" in msg) p.reject(new Error(String(msg.error)));
      else p.resolve(msg.result);
    });
  }
  function viaWebMessage(method, args) {
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      pending[id] = { resolve: resolve, reject: reject };
      try {
        wv.postMessage(JSON.stringify({ id: id, method: method, args: args }));
      } catch (e) {
        delete pending[id];
        reject(e instanceof Error ? e : new Error(String(e)));
      }
    });
  }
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
  if (!wk && !wv) token = sessionToken();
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
  var call = wk ? viaMessage : wv ? viaWebMessage : viaFetch;
  var ns = {};
  bound.methods.forEach(function (m) {
    ns[m] = function () { return call(m, Array.prototype.slice.call(arguments)); };
  });
  window[bound.name] = Object.freeze(ns);
})();
