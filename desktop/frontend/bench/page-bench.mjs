// Page timings in Chromium against the real program, run by hand (not a test):
//   node desktop/frontend/bench/page-bench.mjs [path/to/mirvale] [--sizes=3,1000,5571,15872]
// For each size, a parameter file of that many rows (made by the program's own import with the
// built-in geocoder, kept in build/page-bench-files) and, per file:
// - opening the page until both lists are rendered (reloads; goal: under 200 ms);
// - keystroke to rendered results over a 30-query mix (goal: median under one 16 ms frame);
// - a click on an added entry, and Down in the added list, to the selection shown (goal: one frame);
// - an add's round trip: Adicionar until the added list shows the new row (goal: under 100 ms);
// - the page's script heap and element count after opening.
// "Rendered" is the list's new content in the document and laid out (a forced layout), so that
// what a render leaves to the next frame is counted too. The largest size is every row the file
// can hold but one, the row that the add writes. Once, at the smallest size: a 200-line log poll.
// The harness reads MIRVALE_PROGRAM when it loads, so it is loaded only once that is set.
import path from "node:path";

const flags = process.argv.slice(2).filter((a) => a.startsWith("--"));
const positional = process.argv.slice(2).filter((a) => !a.startsWith("--"));
if (positional[0]) process.env.MIRVALE_PROGRAM = path.resolve(positional[0]);
// Adds use the seats' coordinates held in the program: no geocoder's pacing in the figures.
process.env.MIRVALE_GEOCODER = "builtin";
const { launchBrowser, openPage, program } = await import("../tests/harness.mjs");
const { catalogueRows, paramFile } = await import("./param-files.mjs");

const sizeFlag = flags.find((f) => f.startsWith("--sizes="));
const sizes = (sizeFlag ? sizeFlag.slice(8) : "3,1000,5571,15872").split(",").map(Number);
const cacheDir = path.resolve(path.dirname(program), "page-bench-files");

const queries = [
  "sao", "sao paulo", "rio", "rio de janeiro", "campinas", "santos", "bom jesus", "porto",
  "porto alegre", "belo", "belo horizonte", "curitiba", "floripa", "florianopolis", "recife",
  "salvador", "fortaleza", "manaus", "belem", "goiania", "natal", "joao pessoa", "maceio",
  "aracaju", "teresina", "palmas", "boa vista", "macapa", "cuiaba", "campo grande",
];

function quantile(samples, q) {
  const s = [...samples].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
}
const median = (samples) => quantile(samples, 0.5);
const p95 = (samples) => quantile(samples, 0.95);
function stats(samples) {
  return `median ${median(samples).toFixed(2)} ms, p95 ${p95(samples).toFixed(2)} ms (n=${samples.length})`;
}

// In the page: `window.__timeUntil(start, done)` runs `start` and resolves with the milliseconds
// until `done()` holds after a change of the document, with the layout done.
function installTimer() {
  window.__timeUntil = (start, done) =>
    new Promise((resolve) => {
      let t0 = 0;
      const obs = new MutationObserver(() => {
        if (!done()) return;
        obs.disconnect();
        void document.body.offsetHeight;
        resolve(performance.now() - t0);
      });
      obs.observe(document.body, { subtree: true, childList: true, attributes: true,
                                   characterData: true });
      t0 = performance.now();
      start();
    });
  new MutationObserver(() => {
    const ufs = document.querySelector("#uf-list [data-idx]");
    const added = document.querySelector("#added-list > *");
    if (ufs && added && !window.__opened) {
      void document.body.offsetHeight;
      window.__opened = performance.now();
    }
  }).observe(document, { childList: true, subtree: true });
}

async function measureOpen(s, loads) {
  await s.page.addInitScript(installTimer);
  const opens = [];
  for (let i = 0; i < loads; i++) {
    if (i === 0) await s.goto();
    else await s.page.reload();
    await s.page.waitForFunction(() => window.__opened, null, { timeout: 60000 });
    opens.push(await s.page.evaluate(() => window.__opened));
  }
  return { first: opens[0], reloads: opens.slice(1) };
}

async function measureMemory(s) {
  const cdp = await s.context.newCDPSession(s.page);
  await cdp.send("HeapProfiler.collectGarbage");
  await cdp.send("Performance.enable");
  const { metrics } = await cdp.send("Performance.getMetrics");
  await cdp.detach();
  const m = Object.fromEntries(metrics.map((x) => [x.name, x.value]));
  return { heapMB: m.JSHeapUsedSize / 1048576, nodes: m.Nodes };
}

async function measureSelection(s, rows) {
  const clicks = [];
  for (let i = 0; i < 31; i++) {
    const ms = await s.page.evaluate((n) => {
      const list = document.getElementById("added-list");
      const entries = [...list.querySelectorAll("[data-idx]:not(.active)")];
      const entry = entries[n % Math.min(entries.length, 10)];
      const idx = entry.getAttribute("data-idx");
      return window.__timeUntil(
        () => entry.dispatchEvent(new MouseEvent("click", { bubbles: true })),
        () => list.querySelector(`[data-idx="${idx}"].active`) !== null);
    }, i);
    if (i > 0) clicks.push(ms);
  }
  // Down from the first entry, one entry at a time (Home back to the first in a short list).
  await s.page.evaluate(() => {
    const list = document.getElementById("added-list");
    list.scrollTop = 0;
    list.querySelector("[data-idx='0']").click();
    list.querySelector("[data-idx='0']").focus();
  });
  const downs = [];
  for (let i = 0; i < 31; i++) {
    const next = (i + 1) % rows;
    const ms = await s.page.evaluate(([idx, key]) => {
      const list = document.getElementById("added-list");
      return window.__timeUntil(
        () => document.activeElement.dispatchEvent(
          new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true })),
        () => list.querySelector(`[data-idx="${idx}"].active`) !== null);
    }, [next, next === 0 ? "Home" : "ArrowDown"]);
    if (i > 0 && next !== 0) downs.push(ms);
  }
  return { clicks, downs };
}

async function measureKeystrokes(s) {
  // Leave the UF so that an empty field shows the placeholder.
  await s.page.fill("#search", "x");
  const keystrokes = [];
  for (let round = 0; round < 3; round++) {
    for (const q of queries) {
      await s.page.fill("#search", "");
      await s.page.waitForFunction(() =>
        document.querySelector("#city-list").textContent.includes("Selecione uma UF."));
      const expected = await s.page.evaluate((text) => window.App.SearchCities(text), q);
      const ms = await s.page.evaluate(
        ([text, first]) => {
          const list = document.getElementById("city-list");
          const search = document.getElementById("search");
          return window.__timeUntil(
            () => {
              search.value = text;
              search.dispatchEvent(new Event("input", { bubbles: true }));
            },
            () => list.querySelector("[data-idx='0']")?.textContent === first);
        },
        [q, expected[0]],
      );
      if (round > 0) keystrokes.push(ms);  // the first round warms the search index and caches
    }
  }
  return keystrokes;
}

// Adds `spare` through the page (UF, city, Adicionar) and takes it out again, `rounds` times.
// Its key sorts before every other row's, so the new row is the added list's first entry.
async function measureAdds(s, spare, rounds) {
  const label = `${spare.city} - ${spare.uf} - CLOUD`;
  const firstIs = (text) =>
    s.page.waitForFunction(
      (t) => document.querySelector("#added-list [data-idx='0']")?.textContent === t, text,
      { timeout: 60000 });
  const samples = [];
  await s.page.fill("#search", "");
  for (let i = 0; i < rounds; i++) {
    await s.page.locator("#uf-list [data-idx]", { hasText: new RegExp(`^${spare.uf}$`) }).click();
    const city = s.page.locator("#city-list [data-idx]", { hasText: new RegExp(`^${spare.city}$`) });
    await city.click();
    await s.page.waitForFunction(() => !document.getElementById("btn-add").disabled);
    samples.push(await s.page.evaluate((text) =>
      window.__timeUntil(
        () => document.getElementById("btn-add").click(),
        () => document.querySelector("#added-list [data-idx='0']")?.textContent === text),
      label));
    const result = await s.page.evaluate((l) => window.App.RemoveCity(l), label);
    if (result) throw new Error(`could not take the added row out again: ${result}`);
    await s.page.click("#btn-refresh");
    await s.page.waitForFunction(
      (t) => document.querySelector("#added-list > *")?.textContent !== t, label,
      { timeout: 60000 });
  }
  return samples;
}

async function measureLog(s) {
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
            if (samples.length === 10) {
              window.fetch = realFetch;
              resolve(samples);
            }
          }
        }).observe(log, { childList: true, characterData: true, subtree: true });
      }),
  );
  console.log(`  200-line log poll and render: ${stats(polls)}`);
  const calls = await s.page.evaluate(async () => {
    const samples = [];
    for (let i = 0; i < 50; i++) {
      const t0 = performance.now();
      await window.App.GetDeployTypes();
      samples.push(performance.now() - t0);
    }
    return samples;
  });
  console.log(`  bound call round trip (GetDeployTypes): ${stats(calls)}`);
}

console.log(`program: ${program}`);
const all = catalogueRows(program);
const spare = all[0];
const results = [];
const browser = await launchBrowser();
try {
  for (const rows of sizes) {
    const xml = paramFile(program, rows, all, spare, cacheDir);
    const s = await openPage(browser, { xml });
    try {
      console.log(`${rows} rows:`);
      const open = await measureOpen(s, 16);
      console.log(`  first open after start: ${open.first.toFixed(1)} ms`);
      console.log(`  open until both lists render (reloads): ${stats(open.reloads)}`);
      const memory = await measureMemory(s);
      console.log(`  after opening: script heap ${memory.heapMB.toFixed(1)} MB, ${memory.nodes} nodes`);
      const { clicks, downs } = await measureSelection(s, rows);
      console.log(`  click on an added entry to selection shown: ${stats(clicks)}`);
      console.log(`  Down in the added list to selection shown: ${stats(downs)}`);
      const keystrokes = await measureKeystrokes(s);
      console.log(`  keystroke to rendered results: ${stats(keystrokes)}`);
      const adds = await measureAdds(s, spare, 5);
      console.log(`  add's round trip, Adicionar to the new row shown: ${stats(adds)}`);
      if (rows === sizes[0]) await measureLog(s);
      results.push({ rows, open: open.reloads, keystrokes, clicks, downs, adds, memory });
    } finally {
      await s.close();
    }
  }
} finally {
  await browser.close();
}

const f = (x) => x.toFixed(1);
const pair = (xs) => `${f(median(xs))} / ${f(p95(xs))}`;
console.log("\n| rows | open ms (median / p95) | keystroke ms | click ms | Down ms | add ms (median) |" +
            " heap MB | nodes |");
console.log("|---:|---:|---:|---:|---:|---:|---:|---:|");
for (const r of results) {
  console.log(`| ${r.rows} | ${pair(r.open)} | ${pair(r.keystrokes)} | ${pair(r.clicks)} | ` +
              `${pair(r.downs)} | ${f(median(r.adds))} | ${f(r.memory.heapMB)} | ${r.memory.nodes} |`);
}
