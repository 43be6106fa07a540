// The page by keyboard alone, and what an accessibility checker finds in it.
import assert from "node:assert/strict";
import { createRequire } from "node:module";
import { after, before, describe, it } from "node:test";
import {
  activeText, backend, contrast, eventually, fileLabels, launchBrowser, listTexts, openPage,
  paramsXml, recordMarkup,
} from "./harness.mjs";

const require = createRequire(import.meta.url);
let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});


// The focused element as "id" or "list-id/option text".
function focused(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    if (!el) return "";
    const option = el.closest("[role=option]");
    if (option) return `${option.parentElement.id}/${option.textContent}`;
    return el.id;
  });
}

describe("keyboard", () => {
  let s;
  before(async () => {
    s = await openPage(browser);
    await s.goto();
  });
  after(async () => s.close());

  it("adds a city by keyboard alone: type, Down, Enter", async () => {
    await s.page.focus("#search");
    await s.page.keyboard.type("porto velho");
    await eventually(async () =>
      assert.equal((await listTexts(s.page, "city-list"))[0], "PORTO VELHO — RO"));
    // Down may come before the answer to the last letter typed: that answer keeps the pick.
    await s.page.keyboard.press("ArrowDown");
    assert.equal(await focused(s.page), "city-list/PORTO VELHO — RO");
    assert.deepEqual(await activeText(s.page, "city-list"), ["PORTO VELHO — RO"]);
    assert.equal(await s.page.isDisabled("#btn-add"), false);
    await s.page.keyboard.press("Enter");
    await eventually(async () =>
      assert.deepEqual(fileLabels(s.work.read()), ["PORTO VELHO - RO - CLOUD"]));
    await eventually(async () =>
      assert.deepEqual(await listTexts(s.page, "added-list"), ["PORTO VELHO - RO - CLOUD"]));
  });

  it("moves through each list with Up, Down, Home and End exactly as clicks would", async () => {
    // UF list: one tab stop, on the selected UF.
    const ufs = await backend(s.page, "ListUFs");
    await s.page.click("#uf-list >> text=RO");
    await eventually(async () => assert.deepEqual(await activeText(s.page, "uf-list"), ["RO"]));
    await s.page.focus("#uf-list [tabindex='0']");
    assert.equal(await focused(s.page), "uf-list/RO");
    await s.page.keyboard.press("ArrowDown");
    await eventually(async () => assert.deepEqual(await activeText(s.page, "uf-list"), [ufs[1]]));
    assert.deepEqual(await listTexts(s.page, "city-list"), await backend(s.page, "ListCities", ufs[1]));
    assert.equal(await focused(s.page), `uf-list/${ufs[1]}`);
    await s.page.keyboard.press("End");
    await eventually(async () => assert.deepEqual(await activeText(s.page, "uf-list"), [ufs.at(-1)]));
    await s.page.keyboard.press("ArrowDown");  // stays on the last
    await s.page.keyboard.press("ArrowUp");
    await eventually(async () => assert.deepEqual(await activeText(s.page, "uf-list"), [ufs.at(-2)]));
    await s.page.keyboard.press("Home");
    await eventually(async () => assert.deepEqual(await activeText(s.page, "uf-list"), [ufs[0]]));
    assert.equal(await s.page.$$eval("#uf-list [tabindex='0']", (n) => n.length), 1);
    const selected = await s.page.$$eval("#uf-list [aria-selected=true]", (n) => n.map((x) => x.textContent));
    assert.deepEqual(selected, [ufs[0]]);

    // City list: End scrolls the last city into view.
    const cities = await backend(s.page, "ListCities", ufs[0]);
    await s.page.focus("#city-list [tabindex='0']");
    await s.page.keyboard.press("End");
    assert.deepEqual(await activeText(s.page, "city-list"), [cities.at(-1)]);
    const inView = await s.page.$eval("#city-list .active", (el) => {
      const box = el.getBoundingClientRect();
      const list = el.parentElement.getBoundingClientRect();
      return box.top >= list.top - 1 && box.bottom <= list.bottom + 1;
    });
    assert.ok(inView, "the selected entry is scrolled into view");
    await s.page.keyboard.press("Home");
    await s.page.keyboard.press("ArrowDown");
    assert.deepEqual(await activeText(s.page, "city-list"), [cities[1]]);
    assert.equal(await s.page.isDisabled("#btn-add"), false);

    // Added list: selection only, no calls (the log's poll runs on its own clock).
    const actions = () => s.calls.filter((c) => c.method !== "GetLogs").length;
    await s.page.focus("#added-list [tabindex='0']");
    const before = actions();
    await s.page.keyboard.press("ArrowDown");
    assert.deepEqual(await activeText(s.page, "added-list"), ["PORTO VELHO - RO - CLOUD"]);
    assert.equal(actions(), before);
  });

  it("keeps the pick when a later answer to the same search arrives after it", async () => {
    // The answer to "porto velh" is held back until "porto velho"'s is drawn and picked from.
    let release;
    const held = new Promise((resolve) => (release = resolve));
    await s.page.route("**/bridge/FindCities", async (route) => {
      const [query] = JSON.parse(route.request().postData());
      const response = await route.fetch();
      if (query === "porto velho") await held;
      await route.fulfill({ response });
    });
    try {
      await s.page.fill("#search", "");
      await s.page.fill("#search", "porto velh");
      await eventually(async () =>
        assert.equal((await listTexts(s.page, "city-list"))[0], "PORTO VELHO — RO"));
      await s.page.press("#search", "o");
      await s.page.press("#search", "ArrowDown");
      assert.deepEqual(await activeText(s.page, "city-list"), ["PORTO VELHO — RO"]);
      const searches = s.calls.filter((c) => c.method === "FindCities").length;
      release();
      await eventually(() => assert.ok(s.calls.filter((c) => c.method === "FindCities").length >= searches));
      await s.page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
      assert.deepEqual(await activeText(s.page, "city-list"), ["PORTO VELHO — RO"]);
      assert.equal(await focused(s.page), "city-list/PORTO VELHO — RO");
      assert.equal(await s.page.isDisabled("#btn-add"), false);
    } finally {
      await s.page.unrouteAll({ behavior: "wait" });
    }
  });

  it("type-ahead jumps to the next entry starting with a letter, and PageDown moves a page", async () => {
    await s.page.click("#uf-list >> text=SP");
    await eventually(async () => assert.deepEqual(await activeText(s.page, "uf-list"), ["SP"]));
    const sp = await backend(s.page, "ListCities", "SP");
    await s.page.focus("#city-list [tabindex='0']");
    // One letter, then the same again: each goes to the next entry starting with it.
    const withS = sp.filter((n) => n.startsWith("S"));
    await s.page.keyboard.press("s");
    assert.deepEqual(await activeText(s.page, "city-list"), [withS[0]]);
    await s.page.keyboard.press("s");
    assert.deepEqual(await activeText(s.page, "city-list"), [withS[1]]);
    assert.equal(await focused(s.page), `city-list/${withS[1]}`);
    // Any other key starts a new text; case does not count.
    await s.page.keyboard.press("Home");
    await s.page.keyboard.press("Shift+B");
    assert.deepEqual(await activeText(s.page, "city-list"), [sp.find((n) => n.startsWith("B"))]);
    await s.page.keyboard.press("Home");
    await s.page.keyboard.press("PageDown");
    const [page] = await activeText(s.page, "city-list");
    const moved = sp.indexOf(page);
    const visible = await s.page.$eval("#city-list", (l) =>
      Math.floor(l.clientHeight / l.querySelector("[role=option]").getBoundingClientRect().height));
    assert.ok(moved >= visible - 2 && moved <= visible, `${moved} of ${visible} visible`);
    await s.page.keyboard.press("PageUp");
    assert.deepEqual(await activeText(s.page, "city-list"), [sp[0]]);
  });

  it("tabs through search, lists, selects and buttons in page order", async () => {
    // After the add above, "Desfazer" is offered beside "Histórico".
    await s.page.focus("#added-filter");
    const order = [];
    for (let i = 0; i < 14; i++) {
      order.push((await focused(s.page)).split("/")[0]);
      await s.page.keyboard.press("Tab");
    }
    assert.deepEqual(order, [
      "added-filter", "added-list", "btn-refresh", "btn-map", "btn-remove-city", "btn-remove-all",
      "btn-undo", "btn-history", "uf-list", "city-list", "search", "deploy-select", "env-select",
      "btn-add",
    ]);
  });

});

// Contrast figures, read from the page as drawn: every focusable control's ring against what
// surrounds it (3:1), and the selected entry's text against its background (4.5:1).
describe("contrast", () => {
  for (const colorScheme of ["light", "dark"]) {
    it(`rings of 3:1 and a readable selection (${colorScheme})`, async () => {
      const s = await openPage(browser, { colorScheme });
      try {
        await s.goto();
        await s.page.click("#city-list [data-idx='1']");
        const controls = ["#added-filter", "#added-list .list-empty", "#btn-refresh", "#btn-map", "#btn-remove-city",
                          "#btn-remove-all", "#btn-history", "#uf-list [tabindex='0']", "#city-list [tabindex='0']",
                          "#search", "#deploy-select", "#env-select", "#btn-add", "#log"];
        for (const selector of controls) {
          if (selector.includes("list-empty")) continue;  // not focusable
          await s.page.focus(selector);
          await s.page.keyboard.press("Shift+Tab");
          await s.page.keyboard.press("Tab");
          const ring = await s.page.evaluate(() => {
            const el = document.activeElement;
            const st = getComputedStyle(el);
            // The ring is drawn outside the control (offset >= 0) on its container's background,
            // or inside it on its own.
            const inside = parseFloat(st.outlineOffset) < 0;
            let bg = inside ? el : el.parentElement;
            let colour = "rgba(0, 0, 0, 0)";
            while (bg) {
              colour = getComputedStyle(bg).backgroundColor;
              if (!/rgba\(.*, 0\)$/.test(colour)) break;
              bg = bg.parentElement;
            }
            return { id: el.id || el.textContent, style: st.outlineStyle, width: parseFloat(st.outlineWidth),
                     colour: st.outlineColor, around: colour };
          });
          assert.notEqual(ring.style, "none", `${selector}: ${JSON.stringify(ring)}`);
          assert.ok(ring.width >= 2, `${selector}: ${JSON.stringify(ring)}`);
          const ratio = contrast(ring.colour, ring.around);
          assert.ok(ratio >= 3, `${selector}: ring ${ratio.toFixed(2)}:1 ${JSON.stringify(ring)}`);
        }
        const selected = await s.page.$eval("#city-list .active", (el) => {
          const st = getComputedStyle(el);
          return { text: st.color, bg: st.backgroundColor };
        });
        const ratio = contrast(selected.text, selected.bg);
        assert.ok(ratio >= 4.5, `selected entry ${ratio.toFixed(2)}:1 ${JSON.stringify(selected)}`);
        // The search box, the selects and the log follow the scheme.
        const backgrounds = await s.page.evaluate(() =>
          ["search", "deploy-select", "log"].map((id) => getComputedStyle(document.getElementById(id)).backgroundColor));
        const body = await s.page.evaluate(() => getComputedStyle(document.body).backgroundColor);
        for (const bg of backgrounds) {
          assert.ok(contrast(bg, body) < 1.6, `${bg} against the page's ${body}`);
        }
      } finally {
        await s.close();
      }
    });
  }
});

describe("a list of thousands of entries", () => {
  // Far more entries than fit in view; the last one holds an apostrophe.
  const count = 3000;
  const xmlLabels = Array.from({ length: count - 1 },
                               (_, i) => `CIDADE ${String(i).padStart(4, "0")} - SP - CLOUD`);
  xmlLabels.push("ZE D&#39;AGUA - SP - CLOUD");
  let s;
  let labels;
  before(async () => {
    s = await openPage(browser, { xml: paramsXml(xmlLabels) });
    await recordMarkup(s.page);
    await s.goto();
    await s.page.waitForSelector("#added-list [data-idx]");
    labels = await backend(s.page, "ListAdded");
    assert.equal(labels.length, count);
  });
  after(async () => s.close());

  // The entry `idx` is the one selected, focused, in view and placed in the set; the document
  // holds a window of the entries, not all of them.
  async function assertAt(idx) {
    assert.deepEqual(await activeText(s.page, "added-list"), [labels[idx]]);
    assert.equal(await focused(s.page), `added-list/${labels[idx]}`);
    const facts = await s.page.$eval("#added-list", (list) => {
      const el = list.querySelector(".active");
      const box = el.getBoundingClientRect();
      const frame = list.getBoundingClientRect();
      return {
        inView: box.top >= frame.top - 1 && box.bottom <= frame.bottom + 1,
        setSize: el.getAttribute("aria-setsize"),
        posInSet: el.getAttribute("aria-posinset"),
        options: list.querySelectorAll("[role=option]").length,
        tabStops: list.querySelectorAll("[tabindex='0']").length,
      };
    });
    assert.deepEqual(facts, { inView: true, setSize: String(count), posInSet: String(idx + 1),
                              options: facts.options, tabStops: 1 });
    assert.ok(facts.options < 200, `${facts.options} entries in the document`);
  }

  it("walks from the first entry to the last with Home and End, each in view and focused", async () => {
    await s.page.focus("#added-list [tabindex='0']");
    await s.page.keyboard.press("ArrowDown");  // nothing selected: the focused first entry
    await assertAt(0);
    await s.page.keyboard.press("ArrowDown");
    await assertAt(1);
    await s.page.keyboard.press("End");
    await assertAt(count - 1);
    assert.equal(labels[count - 1], "ZE D'AGUA - SP - CLOUD");
    const markup = await s.page.evaluate(() => window.__markup.join(""));
    assert.ok(markup.includes("ZE D&#39;AGUA"), "apostrophe written as &#39;");
    assert.ok(!markup.includes("ZE D'AGUA"));
    await s.page.keyboard.press("ArrowDown");  // stays on the last
    await assertAt(count - 1);
    await s.page.keyboard.press("ArrowUp");
    await assertAt(count - 2);
    await s.page.keyboard.press("Home");
    await assertAt(0);
    for (let i = 1; i <= 25; i++) await s.page.keyboard.press("ArrowDown");
    await assertAt(25);
    // Tab leaves the list from its one tab stop.
    await s.page.keyboard.press("Tab");
    assert.equal(await focused(s.page), "btn-refresh");
  });

  it("shows entries in the next frame wherever a jump or the wheel lands, and keeps the selection", async () => {
    await s.page.click("#added-list [data-idx='3']");
    // The entries under the list's top, middle and bottom, one frame after a scroll.
    const underList = () =>
      s.page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => {
        const list = document.getElementById("added-list");
        const box = list.getBoundingClientRect();
        const x = box.left + box.width / 2;
        const at = (y) => document.elementFromPoint(x, y)?.closest("[role=option]");
        const hits = [box.top + 3, (box.top + box.bottom) / 2, box.bottom - 3].map(at);
        resolve({
          idx: hits.map((h) => (h ? Number(h.getAttribute("data-idx")) : null)),
          // Where the middle entry belongs, from the scroll position.
          middle: Math.floor(((list.scrollTop + list.clientHeight / 2) / list.scrollHeight) *
                             list.querySelectorAll("[role=option]")[0].getAttribute("aria-setsize")),
        });
      })));
    const check = async (where) => {
      const { idx, middle } = await underList();
      assert.ok(idx.every((i) => i !== null), `${where}: ${JSON.stringify(idx)}`);
      assert.ok(idx[0] < idx[1] && idx[1] < idx[2], `${where}: ${JSON.stringify(idx)}`);
      assert.ok(Math.abs(idx[1] - middle) <= 1, `${where}: ${idx[1]} against ${middle}`);
    };
    for (const fraction of [0.5, 1, 0.2, 0.8, 0.05]) {
      await s.page.$eval("#added-list", (list, f) => {
        list.scrollTop = f * (list.scrollHeight - list.clientHeight);
      }, fraction);
      await check(`jump to ${fraction}`);
    }
    const box = await s.page.$eval("#added-list", (el) => {
      const b = el.getBoundingClientRect();
      return { x: b.left + b.width / 2, y: b.top + b.height / 2 };
    });
    await s.page.mouse.move(box.x, box.y);
    for (let i = 0; i < 5; i++) {
      await s.page.mouse.wheel(0, 4000);
      await check(`wheel ${i}`);
    }
    await s.page.$eval("#added-list", (list) => { list.scrollTop = 0; });
    await check("back at the top");
    assert.deepEqual(await activeText(s.page, "added-list"), [labels[3]]);
    assert.deepEqual(
      await s.page.$$eval("#added-list [aria-selected=true]", (n) => n.map((x) => x.textContent)),
      [labels[3]]);
  });
});

describe("accessibility scan", () => {
  for (const colorScheme of ["light", "dark"]) {
    it(`finds no violation (${colorScheme})`, async () => {
      // The checker is injected as a script of the test's own, which the page's policy would refuse.
      const s = await openPage(browser, { colorScheme, bypassCSP: true });
      try {
        await s.goto();
        await s.page.fill("#search", "sao");
        await eventually(async () => assert.ok((await listTexts(s.page, "city-list")).length > 1));
        await s.page.click("#city-list [data-idx='1']");
        await s.page.addScriptTag({ path: require.resolve("axe-core/axe.min.js") });
        const result = await s.page.evaluate(() => window.axe.run(document));
        assert.deepEqual(result.violations.map((v) => `${v.id}: ${v.help} (${v.nodes.map((n) => n.target.join(" ") + " " + n.failureSummary).join("; ")})`), []);
        // A failure state too: an error in the status line and in the added list.
        await s.page.click("#btn-remove-city");
        await s.page.evaluate(() => window.App.Refresh());
        const again = await s.page.evaluate(() => window.axe.run(document));
        assert.deepEqual(again.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(" ")).join("; ")}`), []);
      } finally {
        await s.close();
      }
    });
  }
});
