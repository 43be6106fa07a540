// How the page looks: screenshots in both colour schemes at a wide and a narrow size (written to
// the folder named on the console), the served font, nothing overflowing and nothing loaded from
// anywhere but the program.
import assert from "node:assert/strict";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { ensureDir, launchBrowser, openPage, paramsXml, screenshotDir } from "./harness.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
  ensureDir(screenshotDir);
  console.log(`# screenshots in ${screenshotDir}`);
});
after(async () => {
  await browser?.close();
});

const labels = ["ALTA FLORESTA D&#39;OESTE - RO - CLOUD", "CAMPINAS - SP - CLOUD",
                "CAMPINAS - SP - ONPREMISE - DEMO", "SAO PAULO - SP - CLOUD",
                "SANTA RITA DO PASSA QUATRO - SP - ONPREMISE - TESTE"];

describe("look", () => {
  for (const colorScheme of ["light", "dark"]) {
    for (const viewport of [{ width: 1280, height: 800 }, { width: 700, height: 900 },
                            { width: 320, height: 640 }]) {
      const name = `page-${colorScheme}-${viewport.width}x${viewport.height}.png`;
      it(name, async () => {
        const s = await openPage(browser, { colorScheme, viewport, xml: paramsXml(labels) });
        const outside = [];
        s.page.on("request", (req) => {
          if (!req.url().startsWith(`http://127.0.0.1:${s.app.port}/`)) outside.push(req.url());
        });
        try {
          await s.goto();
          await s.page.click("#added-list [data-idx='1']");
          await s.page.click("#city-list [data-idx='2']");
          // A label cut short shows whole beside its entry on focus.
          const long = s.page.locator("#added-list [data-idx]", { hasText: "SANTA RITA DO PASSA QUATRO" });
          await long.focus();
          const cut = await long.evaluate((el) => ({
            cut: el.scrollWidth > el.clientWidth + 1, text: el.textContent }));
          if (cut.cut) {
            assert.equal(await s.page.$eval(".list-tip", (el) => !el.hidden && el.textContent), cut.text);
          }
          if (viewport.width === 320) assert.ok(cut.cut, "the narrowest window cuts the label short");
          await s.page.evaluate(() => window.App.Refresh());
          await s.page.waitForFunction(() => document.getElementById("log").textContent !== "");
          await s.page.evaluate(() => document.fonts.ready);
          const facts = await s.page.evaluate(() => ({
            nunito: document.fonts.check("13px Nunito") &&
              [...document.fonts].some((f) => f.family.replace(/"/g, "") === "Nunito" && f.status === "loaded"),
            family: getComputedStyle(document.body).fontFamily.split(",")[0].replace(/"/g, ""),
            overflowX: document.documentElement.scrollWidth > window.innerWidth,
            background: getComputedStyle(document.body).backgroundColor,
          }));
          assert.equal(facts.nunito, true, "Nunito is loaded from the program");
          assert.equal(facts.family, "Nunito");
          assert.equal(facts.overflowX, false, "nothing overflows sideways");
          assert.equal(facts.background, colorScheme === "dark" ? "rgb(27, 38, 54)" : "rgb(255, 255, 255)");
          assert.deepEqual(outside, []);
          assert.deepEqual(s.errors, []);
          await s.page.screenshot({ path: path.join(screenshotDir, name) });
        } finally {
          await s.close();
        }
      });
    }
  }

  for (const colorScheme of ["light", "dark"]) {
    it(`error state (${colorScheme})`, async () => {
      const s = await openPage(browser, { colorScheme, xml: "<NewDataSet>\n  <Table>\n    <Cidade>X" });
      try {
        await s.goto();
        await s.page.waitForSelector("#added-list .list-error");
        await s.page.click("#btn-remove-city");
        await s.page.waitForSelector("#log .log-error");
        await s.page.evaluate(() => document.fonts.ready);
        await s.page.screenshot({ path: path.join(screenshotDir, `page-error-${colorScheme}.png`) });
      } finally {
        await s.close();
      }
    });
  }
});
