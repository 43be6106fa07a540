// The history of versions and the file being followed, in a real browser against the real
// program: the path and count, the filter, "Desfazer", the history view, another program's
// change, and a tab without the token.
import assert from "node:assert/strict";
import { renameSync, writeFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import {
  activeText, backend, eventually, fileLabels, launchBrowser, listTexts, openPage, paramsXml,
  programPath, revealEntry,
} from "./harness.mjs";

const require = createRequire(import.meta.url);

const labels = [
  "BELEM - PA - CLOUD - DEMO",
  "CAMPINAS - SP - CLOUD",
  "ITAJAI - SC - ONPREMISE",
  "SANTOS - SP - CLOUD",
];

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A long list takes the room it can get, but never the lines above it: the path and the filter
// keep their height (a flex item that clips its text would otherwise shrink to nothing).
it("keeps the file's path and the filter in view above a list of thousands", async () => {
  const many = Array.from({ length: 3000 }, (_, i) => `CIDADE ${i} - SP - CLOUD`);
  const t = await openPage(browser, { xml: paramsXml(many) });
  try {
    await t.goto();
    await eventually(async () => assert.equal(await t.page.textContent("#added-count"), "3.000 linhas"));
    await eventually(async () =>
      assert.equal(await t.page.textContent("#file-path"),
                   `Arquivo: ${programPath(t.work.xmlPath)}`));
    for (const selector of ["#file-path", "#added-filter"]) {
      const box = await t.page.locator(selector).boundingBox();
      assert.ok(box && box.height >= 12, `${selector}: ${JSON.stringify(box)}`);
    }
  } finally {
    await t.close();
  }
});

// The history view with versions in it, in both schemes, through the accessibility checker
// (contrast of its texts and buttons, names of its controls).
for (const colorScheme of ["light", "dark"]) {
  it(`the history view finds no accessibility violation (${colorScheme})`, async () => {
    const t = await openPage(browser, { xml: paramsXml(labels), colorScheme, bypassCSP: true });
    try {
      await t.goto();
      assert.equal(await backend(t.page, "RemoveAll"), "");
      await t.page.click("#btn-history");
      await eventually(async () =>
        assert.equal(await t.page.$$eval("#history-list [data-version]", (b) => b.length), 1));
      await t.page.addScriptTag({ path: require.resolve("axe-core/axe.min.js") });
      const result = await t.page.evaluate(() => window.axe.run(document));
      assert.deepEqual(result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join("; ")}`), []);
    } finally {
      await t.close();
    }
  });
}

describe("the file followed and its history", () => {
  let s;
  before(async () => {
    s = await openPage(browser, { xml: paramsXml(labels) });
    await s.goto();
    await eventually(async () => assert.deepEqual(await listTexts(s.page, "added-list"), labels));
  });
  after(async () => s.close());

  it("shows which file it works on and how many rows it has", async () => {
    const shown = programPath(s.work.xmlPath);
    await eventually(async () =>
      assert.equal(await s.page.textContent("#file-path"), `Arquivo: ${shown}`));
    assert.equal(await s.page.title(), `Mirvale — ${shown}`);
    assert.equal(await s.page.textContent("#added-count"), "4 linhas");
  });

  it("filters by a part of the city, a whole UF or an environment, with the count", async () => {
    const cases = [
      ["sp", ["CAMPINAS - SP - CLOUD", "SANTOS - SP - CLOUD"], "2 de 4"],
      ["demo", ["BELEM - PA - CLOUD - DEMO"], "1 de 4"],
      ["  Itajaí ", ["ITAJAI - SC - ONPREMISE"], "1 de 4"],
      ["cloud sp", ["CAMPINAS - SP - CLOUD", "SANTOS - SP - CLOUD"], "2 de 4"],
      ["p", ["CAMPINAS - SP - CLOUD"], "1 de 4"],  // a whole UF only: "P" is no UF's
      ["zzz", ["Nenhuma linha corresponde ao filtro."], "0 de 4"],
      ["", labels, "4 linhas"],
    ];
    for (const [text, want, count] of cases) {
      await s.page.fill("#added-filter", text);
      await eventually(async () => {
        assert.deepEqual(await listTexts(s.page, "added-list"), want, text);
        assert.equal(await s.page.textContent("#added-count"), count, text);
      });
    }
  });

  it("reloads when another program changes the file, keeping the selected row", async () => {
    await (await revealEntry(s.page, "added-list", "SANTOS - SP - CLOUD")).click();
    // Written whole and renamed in, as the command line does.
    const next = path.join(s.work.dir, "other.xml");
    writeFileSync(next, paramsXml(labels.filter((l) => !l.startsWith("CAMPINAS"))));
    renameSync(next, s.work.xmlPath);
    await eventually(async () =>
      assert.deepEqual(await listTexts(s.page, "added-list"),
                       labels.filter((l) => !l.startsWith("CAMPINAS"))));
    assert.deepEqual(await activeText(s.page, "added-list"), ["SANTOS - SP - CLOUD"]);
    assert.equal(await s.page.textContent("#added-count"), "3 linhas");
  });

  it("Apagar tudo is undone by Desfazer, which says what it restored", async () => {
    const before = s.work.read();
    assert.equal(await s.page.isHidden("#btn-undo"), true);
    await s.page.click("#btn-remove-all");
    await eventually(async () =>
      assert.deepEqual(await listTexts(s.page, "added-list"), ["Nenhuma cidade adicionada."]));
    assert.equal(await s.page.getAttribute("#btn-undo", "aria-label"), "Desfazer: Apagar tudo");
    await s.page.click("#btn-undo");
    await eventually(async () => assert.equal(s.work.read(), before));
    await eventually(async () =>
      assert.match(await s.page.textContent("#status"),
                   /^Apagar tudo de .* desfeito: o arquivo voltou a 3 linhas\.$/));
    await eventually(async () => assert.equal(await s.page.textContent("#added-count"), "3 linhas"));
    assert.equal(await s.page.isHidden("#btn-undo"), true);
  });

  it("the history view lists the versions and restores one", async () => {
    await s.page.click("#btn-history");
    await eventually(async () => {
      const rows = await s.page.$$eval("#history-list [data-version]", (b) => b.length);
      assert.equal(rows, 2);  // the file before "Apagar tudo", and before "Desfazer"
    });
    const history = JSON.parse(await backend(s.page, "GetHistory"));
    assert.equal(history.path, "Quorvane.xml");
    assert.deepEqual(history.versions.map((v) => v.operation), ["restore", "remove-all"]);
    // Back to the empty file that "Desfazer" replaced.
    await s.page.click(`#history-list [data-version="${history.versions[0].version}"]`);
    await eventually(async () => assert.deepEqual(fileLabels(s.work.read()), []));
    await eventually(async () =>
      assert.deepEqual(await listTexts(s.page, "added-list"), ["Nenhuma cidade adicionada."]));
    assert.equal(await s.page.isVisible("#history-dialog"), false);
    assert.deepEqual(s.errors, []);
  });

  it("a tab on the bare address says it has no token and what to open", async () => {
    const context = await browser.newContext();
    try {
      const page = await context.newPage();
      await page.goto(`http://127.0.0.1:${s.app.port}/`);
      await page.waitForSelector("#no-token");
      assert.match(await page.textContent("#no-token"), /não tem o código de acesso/);
      assert.match(await page.textContent("#no-token"), /#token=/);
    } finally {
      await context.close();
    }
  });
});
