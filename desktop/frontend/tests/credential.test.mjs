// Browser mode's session token in a real browser: it arrives in the address's fragment, leaves
// the address bar, keeps working across a reload of its tab, and no other server on this machine
// ever receives it (a cookie of 127.0.0.1 would reach them all).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";

import { backend, launchBrowser, openPage } from "./harness.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Another program's web server on loopback that the operator's browser visits; it records the
// Cookie header of every request.
async function startOtherServer() {
  const cookies = [];
  const server = http.createServer((req, res) => {
    cookies.push(req.headers.cookie ?? "");
    res.writeHead(200, { "Content-Type": "text/html; charset=utf-8" });
    res.end("<!doctype html><title>outro programa</title><p>outro programa</p>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    cookies,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

describe("the session token", () => {
  it("leaves the address bar, survives a reload and reaches no other local server", async () => {
    const s = await openPage(browser);
    const other = await startOtherServer();
    try {
      await s.goto();
      assert.equal(new URL(s.page.url()).hash, "", "the token stays in the address bar");
      assert.equal(await backend(s.page, "Refresh"), "");

      await s.page.reload();
      await s.page.waitForSelector("#uf-list [data-idx]");
      assert.equal(await backend(s.page, "Refresh"), "");

      // The same browser visits another local server, as it would any page.
      const visitor = await s.context.newPage();
      await visitor.goto(other.url);
      await visitor.reload();
      await visitor.close();
      assert.ok(other.cookies.length >= 2);
      for (const cookie of other.cookies) {
        assert.ok(!cookie.includes(s.app.token), `another server received the token: ${cookie}`);
      }

      // A tab opened on the bare address has no token of its own: its calls are refused.
      const bare = await s.context.newPage();
      await bare.goto(`http://127.0.0.1:${s.app.port}/`);
      await assert.rejects(backend(bare, "Refresh"), /token/);
      await bare.close();
    } finally {
      await other.close();
      await s.close();
    }
  });
});
