// The "Mapa" dialog in the real browser against the real program: it opens on the file's rows,
// draws one point per row that has coordinates, names a point on hover, selects a clicked row in
// the added list, closes with Escape (focus back on the button), lists the flagged rows, passes
// the accessibility checker, and is photographed in both schemes at a narrow width.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { activeText, ensureDir, eventually, launchBrowser, openPage, screenshotDir } from "./harness.mjs";

const require = createRequire(import.meta.url);
let browser;
before(async () => {
  browser = await launchBrowser();
  ensureDir(screenshotDir);
});
after(async () => {
  await browser?.close();
});

// Four rows with coordinates (one per colour slot, the third at its homonym's seat in another
// UF) and one whose coordinates do not parse.
const rows = [
  ["CAMPINAS - SP - CLOUD - DEMO", "-22.9053;-47.0659", "Demo"],
  ["GOIANIA - GO - CLOUD - HOMOLOG", "-16.6864;-49.2643", "Homolog"],
  ["NITEROI - RJ - CLOUD", "-22,88;-43,10", "Default"],
  ["SANTA LUZIA - MG - CLOUD - TESTE", "-15.4342;-39.3287", "Teste"],
  ["SAO PAULO - SP - CLOUD", "-23.5329;-46.6395", "Default"],
];
const xml =
  "<NewDataSet>\n" +
  rows
    .map(([label, map, env]) =>
      `  <Table>\n    <Cidade>${label}</Cidade>\n    <Url>https://exemplo.invalid/</Url>\n` +
      `    <Mapa>${map}</Mapa>\n    <Ambiente>${env}</Ambiente>\n` +
      "    <TipoImplantacao>CLOUD</TipoImplantacao>\n  </Table>\n")
    .join("") +
  "</NewDataSet>";

// `summary`: what the dialog says of the rows; by default, of `rows` (NITEROI's coordinates do
// not parse: it is not drawn, nor counted as on the map).
async function openDialog(page, summary = /^4 cidade\(s\) no mapa, 1 fora dele \(coordenadas ilegiveis\), /) {
  await page.click("#btn-map");
  await page.waitForSelector("#map-dialog.show");
  await eventually(async () => assert.match(await page.textContent("#map-summary"), summary));
  // Shown: the dialog has taken the focus (Escape reaches it from then on).
  await page.waitForFunction(() => document.getElementById("map-dialog").contains(document.activeElement));
}

// The drawn points: groups of touching pixels in exactly one of the rows' opaque colours, with
// their centres in CSS pixels (seats and lines are translucent, so they never match).
function drawnPoints(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById("map-canvas");
    const style = getComputedStyle(document.getElementById("map-dialog"));
    const probe = document.createElement("canvas").getContext("2d");
    const wanted = ["--map-env-0", "--map-env-1", "--map-env-2", "--map-env-3", "--map-flagged"].map((name) => {
      probe.fillStyle = style.getPropertyValue(name).trim();
      probe.fillRect(0, 0, 1, 1);
      return Array.from(probe.getImageData(0, 0, 1, 1).data.slice(0, 3)).join(",");
    });
    const { width, height } = canvas;
    const px = canvas.getContext("2d").getImageData(0, 0, width, height).data;
    const colourAt = (i) => `${px[4 * i]},${px[4 * i + 1]},${px[4 * i + 2]}`;
    const seen = new Uint8Array(width * height);
    const points = [];
    for (let i = 0; i < width * height; i++) {
      if (seen[i] || px[4 * i + 3] !== 255) continue;
      const slot = wanted.indexOf(colourAt(i));
      if (slot < 0) continue;
      const stack = [i];
      seen[i] = 1;
      let sx = 0, sy = 0, n = 0;
      while (stack.length) {
        const j = stack.pop();
        const x = j % width, y = (j - x) / width;
        sx += x; sy += y; n++;
        for (const k of [j - 1, j + 1, j - width, j + width]) {
          if (k >= 0 && k < width * height && !seen[k] && px[4 * k + 3] === 255 && colourAt(k) === wanted[slot]) {
            seen[k] = 1;
            stack.push(k);
          }
        }
      }
      const ratio = canvas.width / canvas.clientWidth;
      points.push({ slot, x: (sx / n + 0.5) / ratio, y: (sy / n + 0.5) / ratio });
    }
    return points;
  });
}

describe("map dialog", () => {
  it("draws one point per placed row, names it on hover and selects it on click", async () => {
    const s = await openPage(browser, { xml });
    try {
      await s.goto();
      await openDialog(s.page);
      const points = await drawnPoints(s.page);
      assert.deepEqual(points.map((p) => p.slot).sort(), [0, 1, 3, 4], JSON.stringify(points));
      // The flagged rows in the table: the homonym's seat and the unreadable coordinates.
      const table = await s.page.$$eval("#map-flagged tr", (trs) => trs.map((tr) => tr.cells[0].textContent));
      assert.deepEqual(table, ["NITEROI - RJ - CLOUD", "SANTA LUZIA - MG - CLOUD - TESTE"]);

      const flagged = points.find((p) => p.slot === 4);
      const box = await s.page.locator("#map-canvas").boundingBox();
      await s.page.mouse.move(box.x + flagged.x, box.y + flagged.y);
      await eventually(async () =>
        assert.match(await s.page.textContent("#map-tip"), /^SANTA LUZIA - MG - CLOUD - TESTEa 678 km/));
      await s.page.mouse.click(box.x + flagged.x, box.y + flagged.y);
      await s.page.waitForSelector("#map-dialog", { state: "hidden" });
      await eventually(async () =>
        assert.deepEqual(await activeText(s.page, "added-list"), ["SANTA LUZIA - MG - CLOUD - TESTE"]));
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  });

  it("takes its legend and shapes from the back end's environment types", async () => {
    const s = await openPage(browser, { xml });
    try {
      await s.page.route("**/bridge/GetEnvTypes", (route) =>
        route.fulfill({ contentType: "application/json", body: '["Demo"]' }));
      await s.goto();
      await openDialog(s.page);
      assert.deepEqual(await s.page.$$eval("#map-legend li", (li) => li.map((x) => x.textContent)),
                       ["Demo", "Outro", "Coordenadas suspeitas"]);
      // CAMPINAS (DEMO) keeps the first shape; SAO PAULO (Default) and GOIANIA are now "other".
      const points = await drawnPoints(s.page);
      assert.deepEqual(points.map((p) => p.slot).sort(), [0, 3, 3, 4], JSON.stringify(points));
    } finally {
      await s.close();
    }
  });

  it("closes with Escape, gives the focus back to its button, and selects from the table", async () => {
    const s = await openPage(browser, { xml });
    try {
      await s.goto();
      await openDialog(s.page);
      await s.page.keyboard.press("Escape");
      await s.page.waitForSelector("#map-dialog", { state: "hidden" });
      await eventually(async () =>
        assert.equal(await s.page.evaluate(() => document.activeElement?.id), "btn-map"));
      // By keyboard alone: open, tab to the table's first row, pick it.
      await s.page.keyboard.press("Enter");
      await s.page.waitForSelector("#map-dialog.show");
      await s.page.waitForSelector("#map-flagged .map-row");
      await s.page.focus("#map-flagged .map-row");
      await s.page.keyboard.press("Enter");
      await s.page.waitForSelector("#map-dialog", { state: "hidden" });
      await eventually(async () =>
        assert.deepEqual(await activeText(s.page, "added-list"), ["NITEROI - RJ - CLOUD"]));
    } finally {
      await s.close();
    }
  });

  it("keeps Tab inside the dialog, makes the page behind inert, and adds no Tab stop of its own", async () => {
    const s = await openPage(browser, { xml });
    try {
      await s.goto();
      await openDialog(s.page);
      assert.equal(await s.page.evaluate(() => document.getElementById("app").inert), true);
      const where = () => s.page.evaluate(() => {
        const el = document.activeElement;
        return { inside: document.getElementById("map-dialog").contains(el),
                 name: el.getAttribute("aria-label") || el.textContent.trim() };
      });
      // The close button and the two flagged rows' buttons, round and round, both ways.
      const forward = [];
      for (let i = 0; i < 7; i++) {
        await s.page.keyboard.press("Tab");
        forward.push(await where());
      }
      assert.ok(forward.every((f) => f.inside), JSON.stringify(forward));
      const names = forward.map((f) => f.name);
      assert.deepEqual(new Set(names), new Set(["Fechar", "NITEROI - RJ - CLOUD", "SANTA LUZIA - MG - CLOUD - TESTE"]));
      assert.deepEqual(names.slice(3, 6), names.slice(0, 3));
      const backward = [];
      for (let i = 0; i < 4; i++) {
        await s.page.keyboard.press("Shift+Tab");
        backward.push(await where());
      }
      assert.ok(backward.every((f) => f.inside), JSON.stringify(backward));
      await s.page.keyboard.press("Escape");
      await s.page.waitForSelector("#map-dialog", { state: "hidden" });
      assert.equal(await s.page.evaluate(() => document.getElementById("app").inert), false);
    } finally {
      await s.close();
    }

    // Nothing flagged: the close button is the one stop (no scrolling box takes the focus).
    const calm = xml.replace("-22,88;-43,10", "-22.88;-43.10").replace("-15.4342;-39.3287", "-19.79;-43.85");
    const t = await openPage(browser, { xml: calm });
    try {
      await t.goto();
      await openDialog(t.page, /^5 cidade\(s\) no mapa, 0 com coordenadas suspeitas\.$/);
      assert.match(await t.page.textContent("#map-flagged"), /Nenhuma coordenada suspeita/);
      for (let i = 0; i < 3; i++) {
        await t.page.keyboard.press("Tab");
        assert.equal(await t.page.evaluate(() => document.activeElement.getAttribute("aria-label")), "Fechar");
      }
    } finally {
      await t.close();
    }
  });

  it("shows an unreadable file as a failure, not as a file without suspect rows", async () => {
    const s = await openPage(browser, { xml: "<NewDataSet>\n  <Table>\n    <Cidade>X" });
    try {
      await s.goto();
      await s.page.click("#btn-map");
      await s.page.waitForSelector("#map-error:not([hidden])");
      assert.match(await s.page.textContent("#map-error"), /^Erro: nao foi possivel ler o arquivo de parametros: /);
      assert.equal(await s.page.isVisible("#map-flagged"), false);
      assert.equal(await s.page.isVisible("#map-summary"), false);
    } finally {
      await s.close();
    }
  });

  for (const colorScheme of ["light", "dark"]) {
    it(`passes the accessibility checker and is photographed (${colorScheme}, 700 px)`, async () => {
      const s = await openPage(browser, { xml, colorScheme, viewport: { width: 700, height: 900 }, bypassCSP: true });
      try {
        await s.goto();
        await openDialog(s.page);
        await s.page.waitForTimeout(400);  // the fade's end, for the photograph
        await s.page.screenshot({ path: path.join(screenshotDir, `map-${colorScheme}-700x900.png`) });
        await s.page.addScriptTag({ path: require.resolve("axe-core/axe.min.js") });
        const result = await s.page.evaluate(() => window.axe.run("#map-dialog"));
        const blocking = result.violations.filter((v) => ["critical", "serious"].includes(v.impact));
        assert.deepEqual(blocking.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join("; ")}`), []);
        const overflowX = await s.page.evaluate(() => document.documentElement.scrollWidth > window.innerWidth);
        assert.equal(overflowX, false);
      } finally {
        await s.close();
      }
    });
  }
});
