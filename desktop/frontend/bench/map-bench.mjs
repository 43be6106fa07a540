// The map dialog's timings in Chromium against the real program, run by hand (not a test):
//   node desktop/frontend/bench/map-bench.mjs [path/to/mirvale]
// For a small file (10 rows) and the largest (every municipality in three environments, one row
// in twenty moved a degree so that flagged rows and their lines are drawn too): the bound call
// GetMapData (transport and back end), turning its text into the drawing's arrays ("prepare":
// JSON.parse included), the drawing itself (goal: under one 16 ms frame), and the whole open:
// the click on "Mapa" until the rows are drawn (goal: under 100 ms at the largest file).
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

if (process.argv[2]) process.env.MIRVALE_PROGRAM = path.resolve(process.argv[2]);
const { launchBrowser, openPage } = await import("../tests/harness.mjs");

const here = path.dirname(fileURLToPath(import.meta.url));
const seats = readFileSync(path.join(here, "../../../internal/cities/seat_coordinates.tsv"), "utf8")
  .split("\n")
  .filter((line) => line && !line.startsWith("#"))
  .map((line) => line.split("\t"));

const xmlText = (s) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/'/g, "&apos;");

function paramsFile(count) {
  const envs = [["", "Default"], [" - DEMO", "Demo"], [" - TESTE", "Teste"]];
  const out = ["<NewDataSet>"];
  let n = 0;
  for (const [uf, name, lat, lon] of seats) {
    for (const [suffix, env] of envs) {
      if (n >= count) break;
      const moved = n % 20 === 7;
      const map = moved ? `${Number(lat) + 1};${lon}` : `${lat};${lon}`;
      out.push(`  <Table>\n    <Cidade>${xmlText(`${name} - ${uf} - CLOUD${suffix}`)}</Cidade>\n` +
        `    <Url>https://exemplo.invalid/</Url>\n    <Mapa>${map}</Mapa>\n` +
        `    <Ambiente>${env}</Ambiente>\n    <TipoImplantacao>CLOUD</TipoImplantacao>\n  </Table>`);
      n++;
    }
  }
  out.push("</NewDataSet>");
  return out.join("\n");
}

function stats(samples) {
  const s = [...samples].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return `median ${at(0.5).toFixed(2)} ms, p95 ${at(0.95).toFixed(2)} ms (n=${s.length})`;
}

const browser = await launchBrowser();
try {
  for (const [name, count] of [["small", 10], ["largest", seats.length * 3]]) {
    const s = await openPage(browser, { xml: paramsFile(count), viewport: { width: 1280, height: 900 } });
    try {
      await s.goto();
      const calls = [];
      const opens = [];
      for (let i = 0; i < 11; i++) {
        const t0 = Date.now();
        // In the page's clock: from the click to the end of the drawing that follows the data.
        const opened = s.page.evaluate(() => new Promise((resolve) => {
          const prepared = performance.getEntriesByName("map-prepare").length;
          const start = performance.now();
          const obs = new PerformanceObserver(() => {
            const prep = performance.getEntriesByName("map-prepare");
            if (prep.length <= prepared) return;
            const drawn = performance.getEntriesByName("map-draw")
              .find((e) => e.startTime >= prep.at(-1).startTime);
            if (!drawn) return;
            obs.disconnect();
            resolve(drawn.startTime + drawn.duration - start);
          });
          obs.observe({ type: "measure", buffered: false });
          document.getElementById("btn-map").click();
        }));
        opens.push(await opened);
        await s.page.waitForFunction((n) => performance.getEntriesByName("map-draw").length > n &&
          document.getElementById("map-dialog").contains(document.activeElement), i);
        calls.push(Date.now() - t0);
        await s.page.keyboard.press("Escape");
        await s.page.waitForSelector("#map-dialog", { state: "hidden" });
      }
      const [prepare, drawn, call, callTimes, tables] = await s.page.evaluate(async () => {
        const t0 = performance.now();
        await window.App.GetMapData();
        const callMs = performance.now() - t0;
        const times = (name) => performance.getEntriesByName(name).map((e) => e.duration);
        return [times("map-prepare"), times("map-draw"), callMs, times("map-call"), times("map-table")];
      });
      const shown = await s.page.textContent("#map-summary");
      // The first opening also reads the file and builds the seat index: left out.
      console.log(`${name} file (${shown.trim()})`);
      console.log(`  GetMapData round trip: ${call.toFixed(1)} ms alone, ${stats(callTimes.slice(1))} while opening`);
      console.log(`  flagged rows' table: ${stats(tables.slice(1))}`);
      console.log(`  prepare (JSON.parse and arrays): ${stats(prepare.slice(1))}`);
      console.log(`  draw: ${stats(drawn.slice(-10))}`);
      console.log(`  open, click to rows drawn: ${stats(opens.slice(1))}`);
      console.log(`  click to drawn and focused (seen from the test): ${stats(calls.slice(1))}`);
    } finally {
      await s.close();
    }
  }
} finally {
  await browser.close();
}
