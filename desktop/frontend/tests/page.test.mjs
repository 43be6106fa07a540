// The page in a real browser against the real program, grouped by the operator's flows.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import {
  activeText, backend, eventually, fileLabels, focusedAt, foundTexts, launchBrowser, listTexts, logLines,
  openPage, paramsXml, recordMarkup, revealEntry, sleep, statusText,
} from "./harness.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});


describe("start and search", () => {
  let s;
  before(async () => {
    s = await openPage(browser);
    await s.goto();
  });
  after(async () => s.close());

  it("starts with the first UF selected, its cities shown and nothing to add", async () => {
    const ufs = await backend(s.page, "ListUFs");
    assert.equal(ufs.length, 27);
    assert.deepEqual(await listTexts(s.page, "uf-list"), ufs);
    assert.deepEqual(await activeText(s.page, "uf-list"), [ufs[0]]);
    assert.deepEqual(await listTexts(s.page, "city-list"), await backend(s.page, "ListCities", ufs[0]));
    assert.deepEqual(await activeText(s.page, "city-list"), []);
    assert.equal(await s.page.isDisabled("#btn-add"), true);
    assert.deepEqual(await listTexts(s.page, "added-list"), ["Nenhuma cidade adicionada."]);
    assert.equal(await s.page.inputValue("#deploy-select"), "CLOUD");
    assert.equal(await s.page.inputValue("#env-select"), "Default");
    assert.deepEqual(s.errors, []);
  });

  it("searches the trimmed text, shows each result with its UF, counts them, and empties back to no UF", async () => {
    await s.page.fill("#search", "  campinas  ");
    const expected = await foundTexts(s.page, "campinas");
    assert.equal(expected[0], "CAMPINAS — SP");
    await eventually(async () => assert.deepEqual(await listTexts(s.page, "city-list"), expected));
    assert.equal(await statusText(s.page), `${expected.length} resultados.`);
    const searched = s.calls.filter((c) => c.method === "FindCities").map((c) => c.args[0]);
    assert.ok(searched.includes("campinas"), JSON.stringify(searched));
    assert.ok(!searched.some((q) => q !== q.trim()), "every query is trimmed");
    assert.deepEqual(await activeText(s.page, "uf-list"), []);

    await s.page.fill("#search", "zzzzqqqq");
    await eventually(async () =>
      assert.deepEqual(await listTexts(s.page, "city-list"), ["Nenhum resultado."]));
    // Told in the status region, and not hidden from screen readers in the list.
    assert.equal(await statusText(s.page), "Nenhum resultado.");
    assert.equal(await s.page.$eval("#city-list .list-empty", (el) => el.closest("[aria-hidden=true]")), null);

    await s.page.fill("#search", "");
    await eventually(async () =>
      assert.deepEqual(await listTexts(s.page, "city-list"), ["Selecione uma UF."]));
    assert.equal(await s.page.isDisabled("#btn-add"), true);
  });

  it("Escape empties the field and the list", async () => {
    await s.page.fill("#search", "santos");
    await eventually(async () => assert.ok((await listTexts(s.page, "city-list")).includes("SANTOS — SP")));
    await s.page.press("#search", "Escape");
    assert.equal(await s.page.inputValue("#search"), "");
    await eventually(async () =>
      assert.deepEqual(await listTexts(s.page, "city-list"), ["Selecione uma UF."]));
  });

  it("never lets a slow answer to an earlier keystroke replace the latest one", async () => {
    const slow = "sao";
    const fast = "sao jose";
    await s.page.route("**/bridge/FindCities", async (route) => {
      const [query] = JSON.parse(route.request().postData());
      const response = await route.fetch();
      if (query === slow) await new Promise((r) => setTimeout(r, 700));
      await route.fulfill({ response });
    });
    const expected = await foundTexts(s.page, fast);
    assert.notDeepEqual(expected, await foundTexts(s.page, slow));
    await s.page.fill("#search", slow);
    await s.page.fill("#search", fast);
    await eventually(async () => assert.deepEqual(await listTexts(s.page, "city-list"), expected));
    // The slow answer has arrived by now and was dropped.
    await new Promise((r) => setTimeout(r, 1000));
    assert.deepEqual(await listTexts(s.page, "city-list"), expected);
    // Waits for handlers still running: unrouting under them lets the server pass their
    // requests on, and their late fulfil would then reject after the test.
    await s.page.unrouteAll({ behavior: "wait" });
  });

  it("clicking a UF clears the search and shows its cities", async () => {
    await s.page.fill("#search", "santos");
    await s.page.click("#uf-list >> text=SP");
    await eventually(async () => assert.deepEqual(await activeText(s.page, "uf-list"), ["SP"]));
    assert.equal(await s.page.inputValue("#search"), "");
    assert.deepEqual(await listTexts(s.page, "city-list"), await backend(s.page, "ListCities", "SP"));
  });
});

describe("slow answers and reloads", () => {
  let s;
  before(async () => {
    s = await openPage(browser);
    await s.goto();
  });
  after(async () => s.close());

  it("never lets a UF's slow cities replace those of a UF clicked later; the add sends that UF", async () => {
    let released;
    const heldBack = new Promise((resolve) => (released = resolve));
    await s.page.route("**/bridge/ListCities", async (route) => {
      const [uf] = JSON.parse(route.request().postData());
      const response = await route.fetch();
      if (uf === "MG") await sleep(400);
      await route.fulfill({ response });
      if (uf === "MG") released();
    });
    const rr = await backend(s.page, "ListCities", "RR");
    assert.ok(rr.includes("BONFIM"));
    assert.notDeepEqual(await backend(s.page, "ListCities", "MG"), rr);
    await s.page.click("#uf-list >> text=MG");
    await s.page.click("#uf-list >> text=RR");
    await eventually(async () => assert.deepEqual(await listTexts(s.page, "city-list"), rr));
    await heldBack;
    await s.page.evaluate(() => new Promise((r) => setTimeout(r, 100)));  // the page has it now
    assert.deepEqual(await listTexts(s.page, "city-list"), rr);
    assert.deepEqual(await activeText(s.page, "uf-list"), ["RR"]);
    await s.page.locator("#city-list [data-idx]", { hasText: /^BONFIM$/ }).click();
    await s.page.click("#btn-add");
    await eventually(() => assert.deepEqual(fileLabels(s.work.read()), ["BONFIM - RR - CLOUD"]));
    assert.deepEqual(s.calls.find((c) => c.method === "AddCity").args,
                     ["RR", "BONFIM", "CLOUD", "Default"]);
    await s.page.unrouteAll({ behavior: "wait" });
  });

  it("keeps each list's selection when another list reloads", async () => {
    await eventually(async () =>
      assert.deepEqual(await listTexts(s.page, "added-list"), ["BONFIM - RR - CLOUD"]));
    await s.page.click("#added-list [data-idx='0']");
    // The city list reloads: the added entry stays selected.
    await s.page.click("#uf-list >> text=SP");
    await eventually(async () => assert.ok((await listTexts(s.page, "city-list")).includes("SANTOS")));
    assert.deepEqual(await activeText(s.page, "added-list"), ["BONFIM - RR - CLOUD"]);
    await (await revealEntry(s.page, "city-list", "SANTOS")).click();
    // The added list reloads (its entry is drawn anew): the UF and the city stay selected.
    await s.page.$eval("#added-list [data-idx='0']", (el) => el.setAttribute("data-before", ""));
    await s.page.click("#btn-refresh");
    await s.page.waitForSelector("#added-list [data-idx='0']:not([data-before])");
    assert.deepEqual(await activeText(s.page, "uf-list"), ["SP"]);
    assert.deepEqual(await activeText(s.page, "city-list"), ["SANTOS"]);
    assert.equal(await s.page.isDisabled("#btn-add"), false);
  });
});

describe("adding and removing", () => {
  let s;
  before(async () => {
    s = await openPage(browser);
    await recordMarkup(s.page);
    await s.goto();
  });
  after(async () => s.close());

  it("'Apagar contrato' without a selection only says so on the page", async () => {
    const log = await s.page.textContent("#log");
    const before = s.calls.length;
    await s.page.click("#btn-remove-city");
    // Said on the page, not only on the console.
    assert.equal(await s.page.textContent("#alert"),
                 "Erro: Selecione uma cidade na lista da esquerda para apagar.");
    await new Promise((r) => setTimeout(r, 1200));
    assert.ok(!s.calls.slice(before).some((c) => c.method === "RemoveCity"));
    assert.equal(await s.page.textContent("#log"), log);
    assert.deepEqual(fileLabels(s.work.read()), []);
  });

  it("adds a city by UF with the chosen types, the apostrophe shown and sent unchanged", async () => {
    const name = "ALTA FLORESTA D'OESTE";
    await s.page.click("#uf-list >> text=RO");
    await s.page.selectOption("#deploy-select", "ONPREMISE");
    await s.page.selectOption("#env-select", "Demo");
    await s.page.locator("#city-list [data-idx]", { hasText: name }).click();
    assert.deepEqual(await activeText(s.page, "city-list"), [name]);
    assert.equal(await s.page.isDisabled("#btn-add"), false);
    const markup = await s.page.evaluate(() => window.__markup.join(""));
    assert.ok(markup.includes("ALTA FLORESTA D&#39;OESTE"), "apostrophe written as &#39;");
    assert.ok(!markup.includes("ALTA FLORESTA D'OESTE"));

    await s.page.click("#btn-add");
    const label = `${name} - RO - ONPREMISE - DEMO`;
    await eventually(async () => assert.deepEqual(await listTexts(s.page, "added-list"), [label]));
    // The focus stays in the city list, on the city just added; the new row is selected.
    await eventually(async () => assert.equal(await focusedAt(s.page), `city-list/${name}`));
    await eventually(async () => assert.deepEqual(await activeText(s.page, "added-list"), [label]));
    await eventually(async () => assert.equal(await statusText(s.page), `Cidade ${name}/RO adicionada.`));
    const add = s.calls.find((c) => c.method === "AddCity");
    assert.deepEqual(add.args, ["RO", name, "ONPREMISE", "Demo"]);
    assert.deepEqual(fileLabels(s.work.read()), [label]);
    assert.match(s.work.read(), /ALTA FLORESTA D&#39;OESTE - RO - ONPREMISE - DEMO/);
    assert.deepEqual(await activeText(s.page, "city-list"), []);
    assert.equal(await s.page.isDisabled("#btn-add"), true);
    await eventually(async () =>
      assert.match(await s.page.textContent("#log"), /Cidade ALTA FLORESTA D'OESTE\/RO adicionada\./));
  });

  it("adds a search result with its own UF, also a name that an earlier UF has too", async () => {
    // TRINDADE is a municipality of PE and of GO; the second result is GO's.
    await s.page.fill("#search", "trindade");
    await eventually(async () =>
      assert.deepEqual((await listTexts(s.page, "city-list")).slice(0, 2), ["TRINDADE — PE", "TRINDADE — GO"]));
    await s.page.locator("#city-list [data-idx]", { hasText: /^TRINDADE — GO$/ }).click();
    await s.page.click("#btn-add");
    await eventually(async () =>
      assert.ok((await listTexts(s.page, "added-list")).includes("TRINDADE - GO - ONPREMISE - DEMO")));
    assert.deepEqual(s.calls.filter((c) => c.method === "AddCity").at(-1).args,
                     ["GO", "TRINDADE", "ONPREMISE", "Demo"]);
    // The search results stay, with nothing selected.
    assert.ok((await listTexts(s.page, "city-list")).includes("TRINDADE — GO"));
    assert.deepEqual(await activeText(s.page, "city-list"), []);
  });

  it("a failed add reloads the lists and its log line shows within a second or so", async () => {
    await s.page.fill("#search", "");
    await s.page.click("#uf-list >> text=GO");
    await eventually(async () => assert.deepEqual(await activeText(s.page, "uf-list"), ["GO"]));
    await (await revealEntry(s.page, "city-list", "TRINDADE")).click();
    const before = s.calls.length;
    await s.page.click("#btn-add");  // already in the file: refused
    const started = Date.now();
    await eventually(async () =>
      assert.match(await s.page.textContent("#log"),
                   /Erro ao adicionar TRINDADE\/GO: .*cidade ja cadastrada/), 2500);
    assert.ok(Date.now() - started < 2500);
    // Marked as an error in text, not only in colour; and said on the page, assertively.
    const errorLine = (await logLines(s.page)).find((l) => l.includes("Erro ao adicionar TRINDADE/GO"));
    assert.match(errorLine, /^✖ \[/);
    assert.match(await s.page.textContent("#alert"), /^Erro: Falha ao adicionar TRINDADE: .*cidade ja cadastrada/);
    // The log may be polled before the lists' reload has gone out: wait for the calls too.
    await eventually(async () => {
      const after = s.calls.slice(before).map((c) => c.method);
      assert.ok(after.indexOf("ListAdded") > after.indexOf("AddCity"), after.join());
      assert.ok(after.lastIndexOf("ListCities") > after.indexOf("AddCity"), after.join());
    });
    assert.equal(fileLabels(s.work.read()).length, 2);
    // The refused city stays selected: trying again is one click.
    await eventually(async () =>
      assert.deepEqual(await activeText(s.page, "city-list"), ["TRINDADE"]));
    assert.equal(await s.page.isDisabled("#btn-add"), false);
  });

  it("removes the selected city, then all, leaving exactly that in the file", async () => {
    const label = "TRINDADE - GO - ONPREMISE - DEMO";
    await s.page.locator("#added-list [data-idx]", { hasText: label }).click();
    await s.page.click("#btn-remove-city");
    await eventually(async () =>
      assert.deepEqual(await listTexts(s.page, "added-list"),
                       ["ALTA FLORESTA D'OESTE - RO - ONPREMISE - DEMO"]));
    assert.deepEqual(fileLabels(s.work.read()), ["ALTA FLORESTA D'OESTE - RO - ONPREMISE - DEMO"]);
    await eventually(async () =>
      assert.match(await s.page.textContent("#log"), new RegExp(`Cidade '${label}' removida\\.`)));

    const log = await s.page.textContent("#log");
    await s.page.click("#btn-remove-all");
    await eventually(async () =>
      assert.deepEqual(await listTexts(s.page, "added-list"), ["Nenhuma cidade adicionada."]));
    assert.deepEqual(fileLabels(s.work.read()), []);
    await new Promise((r) => setTimeout(r, 1200));
    assert.equal(await s.page.textContent("#log"), log, "remove-all writes no log line");
  });
});

describe("hostile and failing back-end answers", () => {
  it("shows a label holding markup as text and runs nothing", async () => {
    const planted = '&lt;img src=x onerror="window.__pwned=1"&gt; - SP - CLOUD';
    const s = await openPage(browser, { xml: paramsXml([planted]) });
    try {
      await s.goto();
      await eventually(async () =>
        assert.deepEqual(await listTexts(s.page, "added-list"),
                         ['<img src=x onerror="window.__pwned=1"> - SP - CLOUD']));
      assert.equal(await s.page.locator("#added-list img").count(), 0);
      assert.equal(await s.page.evaluate(() => window.__pwned), undefined);
      // Selecting and removing it works on the exact label.
      await s.page.click("#added-list [data-idx]");
      await s.page.click("#btn-remove-city");
      await eventually(async () =>
        assert.deepEqual(await listTexts(s.page, "added-list"), ["Nenhuma cidade adicionada."]));
      assert.deepEqual(fileLabels(s.work.read()), []);
    } finally {
      await s.close();
    }
  });

  it("shows an unreadable file as a failure in the list's place, never as an empty file", async () => {
    const s = await openPage(browser, { xml: "<NewDataSet>\n  <Table>\n    <Cidade>X" });
    try {
      await s.goto();
      await eventually(async () => {
        const [text] = await listTexts(s.page, "added-list");
        assert.match(text, /^Erro: /);
      });
      assert.equal(await s.page.$$eval("#added-list .list-error", (n) => n.length), 1);
      assert.match(await s.page.textContent("#alert"), /^Erro: Falha ao listar cidades adicionadas/);
      await eventually(async () =>
        assert.ok((await logLines(s.page)).some((l) => /^✖ \[.*\] Falha ao listar cidades adicionadas: /.test(l))));
      assert.equal(await s.page.$$eval("#log .log-error", (n) => n.length) > 0, true);
    } finally {
      await s.close();
    }
  });

  it("falls back to the built-in types when their calls fail, and survives a failed catalogue", async () => {
    const s = await openPage(browser);
    try {
      for (const m of ["GetDeployTypes", "GetEnvTypes", "ListUFs"]) {
        await s.page.route(`**/bridge/${m}`, (route) => route.abort());
      }
      await s.page.goto(s.app.url);
      await s.page.waitForSelector("#uf-list .list-empty");
      assert.deepEqual(await s.page.$$eval("#deploy-select option", (o) => o.map((x) => x.value)),
                       ["ONPREMISE", "CLOUD"]);
      assert.deepEqual(await s.page.$$eval("#env-select option", (o) => o.map((x) => x.value)),
                       ["Default", "Demo", "Teste"]);
      assert.equal(await s.page.inputValue("#deploy-select"), "CLOUD");
      assert.equal(await s.page.inputValue("#env-select"), "Default");
      assert.deepEqual(await listTexts(s.page, "uf-list"), ["-"]);
      assert.deepEqual(await listTexts(s.page, "city-list"), ["Selecione uma UF."]);
      assert.equal(await s.page.isDisabled("#btn-add"), true);
    } finally {
      await s.close();
    }
  });

  it("selects the first deploy type when the list has no CLOUD", async () => {
    const s = await openPage(browser);
    try {
      await s.page.route("**/bridge/GetDeployTypes", (route) =>
        route.fulfill({ contentType: "application/json", body: '["LOCAL","REMOTO"]' }));
      await s.goto();
      assert.equal(await s.page.inputValue("#deploy-select"), "LOCAL");
    } finally {
      await s.close();
    }
  });
});

describe("activity log", () => {
  it("shows the newest 200 lines, changes only when a line arrives, and then scrolls to it", async () => {
    const s = await openPage(browser);
    try {
      await s.goto();
      await s.page.evaluate(async () => {
        for (let i = 0; i < 205; i++) await window.App.Refresh();
      });
      await eventually(async () => {
        const lines = await logLines(s.page);
        assert.equal(lines.length, 200);
        assert.ok(lines.every((l) => /^\[\d\d:\d\d:\d\d\] Registros atualizados\.$/.test(l)));
      });
      const atBottom = () =>
        s.page.$eval("#log", (el) => Math.abs(el.scrollHeight - el.clientHeight - el.scrollTop) <= 1);
      await eventually(async () => assert.ok(await atBottom()));
      // Polls with nothing new leave the live region alone (and the operator's scrolling).
      await s.page.evaluate(() => {
        window.__logChanges = 0;
        new MutationObserver((m) => (window.__logChanges += m.length))
          .observe(document.getElementById("log"), { subtree: true, childList: true, characterData: true });
      });
      await s.page.$eval("#log", (el) => { el.scrollTop = 0; });
      const polls = s.calls.filter((c) => c.method === "GetLogs").length;
      await eventually(() => assert.ok(s.calls.filter((c) => c.method === "GetLogs").length >= polls + 2), 5000);
      await sleep(100);
      assert.equal(await s.page.evaluate(() => window.__logChanges), 0);
      assert.equal(await atBottom(), false);
      // A new line: one line in, the oldest out, and the view at the bottom.
      await s.page.evaluate(() => window.App.Refresh());
      await eventually(async () => assert.ok(await atBottom()), 2500);
      assert.equal(await s.page.evaluate(() => window.__logChanges), 2);
      assert.equal((await logLines(s.page)).length, 200);
    } finally {
      await s.close();
    }
  });
});

describe("two instances in one browser", () => {
  it("both keep working side by side, each with its own file", async () => {
    const a = await openPage(browser);
    const b = await openPage(browser);
    // One browser context for both, as one browser profile would have.
    const second = await a.context.newPage();
    try {
      await a.goto();
      await second.goto(b.app.url);
      await second.waitForSelector("#uf-list [data-idx]");
      for (const [page, work, name] of [[a.page, a.work, "PORTO VELHO"], [second, b.work, "CACOAL"]]) {
        await page.reload();
        await page.waitForSelector("#uf-list [data-idx]");
        await (await revealEntry(page, "city-list", name)).click();
        await page.click("#btn-add");
        await eventually(() => assert.deepEqual(fileLabels(work.read()), [`${name} - RO - CLOUD`]));
      }
      // The first tab still answers after the second one opened, each with its own token.
      assert.equal(await backend(a.page, "Refresh"), "");
      assert.equal(await backend(second, "Refresh"), "");
    } finally {
      await second.close();
      await a.close();
      await b.close();
    }
  });
});
