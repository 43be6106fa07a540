// The bridge's WebView2 transport in a real browser: a stand-in for window.chrome.webview takes
// the page's calls and answers them out of order, as the host's call threads finish them.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";

import { launchBrowser } from "./harness.mjs";

const here = path.dirname(new URL(import.meta.url).pathname);
const bridge = readFileSync(path.resolve(here, "../../shell/bridge.js"), "utf8");
const data = JSON.stringify({ name: "App", methods: ["ListUFs", "AddCity"] });

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

describe("bridge over WebView2 web messages", () => {
  it("pairs each answer with its call, in any order, and ignores strays", async () => {
    const page = await browser.newPage();
    try {
      await page.addInitScript(() => {
        const listeners = [];
        window.__posted = [];
        window.__answer = (text) => listeners.forEach((f) => f({ data: text }));
        window.chrome = {
          webview: {
            addEventListener: (type, f) => type === "message" && listeners.push(f),
            postMessage: (text) => window.__posted.push(JSON.parse(text)),
          },
        };
      });
      const requests = [];
      page.on("request", (r) => requests.push(r.url()));
      // Served as the host serves it: the data block and the bridge first in the head.
      await page.route("https://app.mirvale.invalid/", (route) =>
        route.fulfill({
          contentType: "text/html; charset=utf-8",
          body:
            `<!doctype html><html><head><script type="application/json">${data}</script>` +
            `<script>${bridge}</script></head><body></body></html>`,
        }),
      );
      await page.goto("https://app.mirvale.invalid/");
      const outcome = await page.evaluate(async () => {
        const results = [];
        const first = window.App.AddCity("SP", "ALTA FLORESTA D'OESTE", "CLOUD", "Default")
          .then((v) => results.push(["add", v]), (e) => results.push(["add failed", e.message]));
        const second = window.App.ListUFs().then((v) => results.push(["ufs", v]));
        const posted = window.__posted.slice();
        window.__answer("not json");
        window.__answer(JSON.stringify({ id: 99, result: "stray" }));
        window.__answer(JSON.stringify({ id: posted[1].id, result: ["AC", "SP"] }));
        window.__answer(JSON.stringify({ id: posted[0].id, error: "Erro ao adicionar" }));
        // An answer for a call already answered changes nothing.
        window.__answer(JSON.stringify({ id: posted[0].id, result: "" }));
        await Promise.all([first, second]);
        return { results, posted };
      });
      assert.deepEqual(outcome.posted.map((m) => [m.method, m.args]), [
        ["AddCity", ["SP", "ALTA FLORESTA D'OESTE", "CLOUD", "Default"]],
        ["ListUFs", []],
      ]);
      assert.notEqual(outcome.posted[0].id, outcome.posted[1].id);
      assert.deepEqual(outcome.results, [
        ["ufs", ["AC", "SP"]],
        ["add failed", "Erro ao adicionar"],
      ]);
      // Nothing went over HTTP: no browser-mode calls, no token looked for.
      assert.deepEqual(requests.filter((u) => u.includes("/bridge/")), []);
    } finally {
      await page.close();
    }
  });
});
