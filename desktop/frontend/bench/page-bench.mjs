// Page timings in Chromium against the real program, run by hand (not a test):
//   node desktop/frontend/bench/page-bench.mjs [path/to/mirvale]
// - keystroke to rendered results: from the input event until the city list holds the answer,
//   over a 30-query mix (median and 95th percentile; goal: median under one 16 ms frame);
// - opening the page until both lists are rendered (goal: under 200 ms);
// - one full poll of a 200-line activity log: call, render and layout (goal: under 4 ms).
// The harness reads MIRVALE_PROGRAM when it loads, so it is loaded only once that is set.
import path from "node:path";

if (process.argv[2]) process.env.MIRVALE_PROGRAM = path.resolve(process.argv[2]);
const { launchBrowser, openPage } = await import("../tests/harness.mjs");

const queries = [
  "sao", "sao paulo", "rio", "rio de janeiro", "campinas", "santos", "bom jesus", "porto",
  "porto alegre", "belo", "belo horizonte", "curitiba", "floripa", "florianopolis", "recife",
  "salvador", "fortaleza", "manaus", "belem", "goiania", "natal", "joao pessoa", "maceio",
  "aracaju", "teresina", "palmas", "boa vista", "macapa", "cuiaba", "campo grande",
];

function stats(samples) {
  const s = [...samples].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return `median ${at(0.5).toFixed(2)} ms, p95 ${at(0.95).toFixed(2)} ms (n=${s.length})`;
}

const browser = await launchBrowser();
try {
  // Opening: time from navigation until both lists have their first render. The first open
  // after the program starts also loads the catalogue; the rest are reloads.
  const s = await openPage(browser);
  await s.page.addInitScript(() => {
    new MutationObserver(() => {
      const ufs = document.querySelector("#uf-list [data-idx]");
      const added = document.querySelector("#added-list > *");
      if (ufs && added && !window.__opened) window.__opened = performance.now();
    }).observe(document, { childList: true, subtree: true });
  });
  const opens = [];
  for (let i = 0; i < 21; i++) {
    if (i === 0) await s.goto();
    else await s.page.reload();
    await s.page.waitForFunction(() => window.__opened);
    opens.push(await s.page.evaluate(() => window.__opened));
  }
  console.log(`first open after start: ${opens[0].toFixed(1)} ms`);
  console.log(`open until both lists render (reloads): ${stats(opens.slice(1))}`);

  // Leave the UF so that an empty field shows the placeholder.
  await s.page.fill("#search", "x");
  // Keystroke to rendered results.
  const keystrokes = [];
  for (let round = 0; round < 3; round++) {
    for (const q of queries) {
      await s.page.fill("#search", "");
      await s.page.waitForFunction(() =>
        document.querySelector("#city-list").textContent.includes("Selecione uma UF."));
      const expected = await s.page.evaluate((text) => window.App.SearchCities(text), q);
      const ms = await s.page.evaluate(
        ([text, first]) =>
          new Promise((resolve) => {
            const list = document.getElementById("city-list");
            const search = document.getElementById("search");
            let t0 = 0;
            const obs = new MutationObserver(() => {
              const entry = list.querySelector("[data-idx='0']");
              if (entry && entry.textContent === first) {
                obs.disconnect();
                resolve(performance.now() - t0);
              }
            });
            obs.observe(list, { childList: true, subtree: true });
            search.value = text;
            t0 = performance.now();
            search.dispatchEvent(new Event("input", { bubbles: true }));
          }),
        [q, expected[0]],
      );
      if (round > 0) keystrokes.push(ms);  // the first round warms the search index and caches
    }
  }
  console.log(`keystroke to rendered results: ${stats(keystrokes)}`);

  // A full log: 200 lines, then time each poll from its call to the rendered, scrolled block.
  await s.page.evaluate(async () => {
    for (let i = 0; i < 210; i++) await window.App.Refresh();
  });
  const polls = await s.page.evaluate(
    () =>
      new Promise((resolve) => {
        const log = document.getElementById("log");
        const samples = [];
        const realFetch = window.fetch;
        let started = 0;
        window.fetch = (url, init) => {
          if (String(url).endsWith("/bridge/GetLogs")) started = performance.now();
          return realFetch(url, init);
        };
        new MutationObserver(() => {
          if (started && log.textContent.split("\n").length === 200) {
            samples.push(performance.now() - started);
            started = 0;
            if (samples.length === 10) resolve(samples);
          }
        }).observe(log, { childList: true, characterData: true, subtree: true });
      }),
  );
  console.log(`200-line log poll and render: ${stats(polls)}`);
  // The same render alone (text, scroll and layout), without the call's transport.
  const renders = await s.page.evaluate(async () => {
    const log = document.getElementById("log");
    const lines = await window.App.GetLogs();
    const samples = [];
    for (let i = 0; i < 50; i++) {
      const t0 = performance.now();
      log.textContent = lines.join("\n");
      log.scrollTop = log.scrollHeight;
      void log.getBoundingClientRect().height;
      samples.push(performance.now() - t0);
    }
    return samples;
  });
  console.log(`200-line log render alone: ${stats(renders)}`);
  // One bound call's round trip over this transport (HTTP on loopback in browser mode).
  const calls = await s.page.evaluate(async () => {
    const samples = [];
    for (let i = 0; i < 50; i++) {
      const t0 = performance.now();
      await window.App.GetDeployTypes();
      samples.push(performance.now() - t0);
    }
    return samples;
  });
  console.log(`bound call round trip (GetDeployTypes): ${stats(calls)}`);
  await s.close();
} finally {
  await browser.close();
}
