// What the page's browser tests run against: the real program in browser mode (--serve) in a
// temporary folder with a real parameter file, a stand-in for the geocoding service on loopback,
// and Debian's Chromium driven by playwright-core.
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync, existsSync, mkdirSync } from "node:fs";
import http from "node:http";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

const here = path.dirname(new URL(import.meta.url).pathname);
export const program = process.env.MIRVALE_PROGRAM ?? path.resolve(here, "../../../build/mirvale");
// A command that runs the program, when it cannot run by itself: tools/wine-run.sh for the Windows
// build. Empty: the program is started directly.
export const programRunner = process.env.MIRVALE_PROGRAM_RUNNER ?? "";
export const chromiumPath = process.env.MIRVALE_CHROMIUM ?? "/usr/bin/chromium";
export const screenshotDir =
  process.env.MIRVALE_SCREENSHOTS ?? path.resolve(path.dirname(program), "page-screenshots");

// The geocoding stand-in: every search answers with the same coordinates after `delayMs`, or
// with an HTTP error when `status` is set. It records the queries it receives.
export async function startGeocoder({ delayMs = 0, status = 0 } = {}) {
  const queries = [];
  const server = http.createServer((req, res) => {
    const url = new URL(req.url, "http://127.0.0.1");
    queries.push(url.searchParams.get("q"));
    setTimeout(() => {
      if (status) {
        res.writeHead(status, { "Content-Type": "text/plain" });
        res.end("falha");
        return;
      }
      res.writeHead(200, { "Content-Type": "application/json" });
      res.end('[{"lat":"-10.5","lon":"-50.25"}]');
    }, delayMs);
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/search`,
    queries,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// A temporary folder, the program's working folder, holding the parameter file under its default
// name (optionally with `xml` as its content).
export function newWorkDir(xml) {
  const dir = mkdtempSync(path.join(tmpdir(), "mirvale-page-"));
  const xmlPath = path.join(dir, "Quorvane.xml");
  if (xml !== undefined) writeFileSync(xmlPath, xml);
  return {
    dir,
    xmlPath,
    read: () => (existsSync(xmlPath) ? readFileSync(xmlPath, "utf8") : ""),
    remove: () => rmSync(dir, { recursive: true, force: true }),
  };
}

// `file` (a path on this machine) as the program names it: itself, or for a Windows program under
// Wine the Windows form that Wine gives it (Z:\tmp\...).
export function programPath(file) {
  if (!programRunner) return file;
  return execFileSync(programRunner, ["winepath.exe", "-w", file], { encoding: "utf8" }).trim();
}

// The rows' display labels as the file holds them (markup entities decoded).
export function fileLabels(xml) {
  const decode = (s) =>
    s
      .replace(/&lt;/g, "<")
      .replace(/&gt;/g, ">")
      .replace(/&quot;/g, '"')
      .replace(/&#39;/g, "'")
      .replace(/&amp;/g, "&");
  return [...xml.matchAll(/<Cidade>([^<]*)<\/Cidade>/g)].map((m) => decode(m[1]));
}

export function childEnv(extra) {
  const env = { ...process.env, ...extra };
  for (const name of ["http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                      "ALL_PROXY", "no_proxy", "NO_PROXY"]) {
    delete env[name];
  }
  return env;
}

// Starts the program in browser mode; resolves once it prints its address.
export async function startProgram(work, geocoderUrl, { args = [] } = {}) {
  const programArgs = ["--serve", "--port", "0", ...args];
  const [command, commandArgs] = programRunner
    ? [programRunner, [program, ...programArgs]]
    : [program, programArgs];
  const child = spawn(command, commandArgs, {
    cwd: work.dir,
    env: childEnv({ MIRVALE_NOMINATIM_URL: geocoderUrl }),
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  const address = await new Promise((resolve, reject) => {
    // Generous: the first run of a Windows program under Wine sets up Wine's prefix.
    const timer = setTimeout(() => reject(new Error("no address printed: " + output)), 60000);
    child.on("exit", (code) => reject(new Error(`program exited (${code}): ${output}`)));
    child.stderr.on("data", (d) => (output += d));
    child.stdout.on("data", (d) => {
      output += d;
      // The address carries the session token in its fragment, as the operator opens it.
      const m = /Mirvale: (http:\/\/127\.0\.0\.1:(\d+)\/#token=([0-9a-f]+))/.exec(output);
      if (m) {
        clearTimeout(timer);
        resolve({ url: m[1], port: Number(m[2]), token: m[3] });
      }
    });
  });
  child.stdout.resume();
  return {
    ...address,
    child,
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null) return resolve(child.exitCode);
        child.once("exit", (code) => resolve(code));
        // Wine hands SIGINT to the Windows program as Ctrl-C; SIGTERM would end it abruptly.
        child.kill(programRunner ? "SIGINT" : "SIGTERM");
      }),
  };
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits until `fn` stops throwing (assertions inside it), for up to `ms`.
export async function eventually(fn, ms = 5000) {
  const end = Date.now() + ms;
  for (;;) {
    try {
      return await fn();
    } catch (err) {
      if (Date.now() > end) throw err;
      await sleep(50);
    }
  }
}

export async function launchBrowser() {
  return chromium.launch({
    executablePath: chromiumPath,
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
}

// The program, the geocoder stand-in and a browser page on the program's address, for one flow.
export async function openPage(browser, { xml, geocoder: geocoderOptions, colorScheme = "light",
                                          viewport = { width: 1280, height: 800 },
                                          bypassCSP = false } = {}) {
  const work = newWorkDir(xml);
  const geocoder = await startGeocoder(geocoderOptions);
  const app = await startProgram(work, geocoder.url);
  const context = await browser.newContext({ viewport, colorScheme, bypassCSP });
  const page = await context.newPage();
  const calls = [];
  page.on("request", (req) => {
    const m = /\/bridge\/([A-Za-z]+)$/.exec(req.url());
    if (m) calls.push({ method: m[1], args: JSON.parse(req.postData() ?? "[]") });
  });
  const errors = [];
  page.on("pageerror", (err) => errors.push(String(err)));
  return {
    work,
    geocoder,
    app,
    context,
    page,
    calls,
    errors,
    async goto() {
      await page.goto(app.url);
      await page.waitForSelector("#uf-list [data-idx]");
    },
    async close() {
      // A route handler still running (a test that failed before unrouting) would otherwise
      // reject after the context is gone, as an unhandled rejection of a later test.
      await page.unrouteAll({ behavior: "ignoreErrors" });
      await context.close();
      await app.stop();
      await geocoder.close();
      work.remove();
    },
  };
}

// Texts of a list's entries (options or the placeholder), as the operator or a screen reader
// meets them. A windowed list (its options carry aria-setsize) is scrolled through from top to
// bottom, a frame per view, and each option is read at its aria-posinset; a position never drawn
// is left a hole, and one drawn with two texts is reported, so that neither goes unnoticed. The
// scroll position is put back afterwards.
export async function listTexts(page, id) {
  return page.evaluate(async (listId) => {
    const list = document.getElementById(listId);
    const options = () => [...list.querySelectorAll(":scope > [role='option']")];
    const setSize = Number(options()[0]?.getAttribute("aria-setsize") ?? 0);
    if (!setSize) {
      return [...list.children].filter((n) => !n.classList.contains("list-spacer"))
        .map((n) => n.textContent);
    }
    const texts = new Array(setSize);
    const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
    const start = list.scrollTop;
    const collect = () => {
      for (const option of options()) {
        const at = Number(option.getAttribute("aria-posinset")) - 1;
        const text = option.textContent;
        if (texts[at] !== undefined && texts[at] !== text) texts[at] = `${texts[at]} | ${text}`;
        else texts[at] = text;
      }
    };
    list.scrollTop = 0;
    await frame();
    for (;;) {
      collect();
      const bottom = list.scrollTop + list.clientHeight >= list.scrollHeight - 1;
      if (bottom) break;
      list.scrollTop += Math.max(1, list.clientHeight - 1);
      await frame();
    }
    list.scrollTop = start;
    await frame();
    return Array.from(texts, (t) => t ?? "<missing>");
  }, id);
}

// Scrolls list `id` from its top, as an operator looking for it would, until its entry whose text
// is exactly `text` is drawn, then brings it into view; returns that entry's locator. Waits for
// the entry to be listed at all.
export async function revealEntry(page, id, text) {
  await eventually(async () => {
    const found = await page.evaluate(async ([listId, wanted]) => {
      const list = document.getElementById(listId);
      const frame = () => new Promise((resolve) => requestAnimationFrame(() => resolve()));
      const find = () =>
        [...list.querySelectorAll(":scope > [role='option']")].find((o) => o.textContent === wanted);
      list.scrollTop = 0;
      await frame();
      while (!find() && list.scrollTop + list.clientHeight < list.scrollHeight - 1) {
        list.scrollTop += Math.max(1, list.clientHeight - 1);
        await frame();
      }
      find()?.scrollIntoView({ block: "nearest" });
      await frame();
      return find() !== undefined;
    }, [id, text]);
    if (!found) throw new Error(`no entry ${JSON.stringify(text)} in #${id}`);
  }, 10000);
  return page.locator(`#${id} > [role='option']`).filter({
    hasText: new RegExp(`^${text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`),
  });
}

export async function activeText(page, id) {
  return page.$$eval(`#${id} .active`, (nodes) => nodes.map((n) => n.textContent));
}

// Calls a bound method directly, as the page's own code would.
export async function backend(page, method, ...args) {
  return page.evaluate(([m, a]) => window.App[m](...a), [method, args]);
}

export function ensureDir(dir) {
  mkdirSync(dir, { recursive: true });
  return dir;
}

// A parameter file with the given display labels (texts already escaped for XML).
export function paramsXml(labels) {
  const rows = labels
    .map(
      (label) =>
        "  <Table>\n" +
        `    <Cidade>${label}</Cidade>\n` +
        "    <Url>https://exemplo.invalid/</Url>\n" +
        "    <Mapa>-1;-2</Mapa>\n" +
        "    <Ambiente>Default</Ambiente>\n" +
        "    <TipoImplantacao>CLOUD</TipoImplantacao>\n" +
        "  </Table>\n",
    )
    .join("");
  return `<NewDataSet>\n${rows}</NewDataSet>`;
}

// Records every text the page places in markup (window.__markup), to see how names are escaped.
export async function recordMarkup(page) {
  await page.addInitScript(() => {
    window.__markup = [];
    const desc = Object.getOwnPropertyDescriptor(Element.prototype, "innerHTML");
    Object.defineProperty(Element.prototype, "innerHTML", {
      ...desc,
      set(value) {
        window.__markup.push(String(value));
        desc.set.call(this, value);
      },
    });
  });
}

// The page's search results for `query` as the city list shows them: "NAME — UF".
export async function foundTexts(page, query) {
  const found = JSON.parse(await backend(page, "FindCities", query));
  return found.map((m) => `${m.city} — ${m.uf}`);
}

// The log panel's lines as shown (an error line carries its mark).
export async function logLines(page) {
  return page.$$eval("#log .log-line", (nodes) => nodes.map((n) => n.textContent));
}

// The text of the page's status line: the polite region's, or the assertive one's.
export async function statusText(page) {
  return page.evaluate(() =>
    (document.getElementById("alert").textContent || document.getElementById("status").textContent));
}

// WCAG's contrast ratio of two CSS colours ("rgb(...)" or "rgba(...)" over opaque ones).
export function contrast(a, b) {
  const lum = (css) => {
    const [r, g, b2] = css.match(/[\d.]+/g).slice(0, 3).map(Number).map((v) => {
      const c = v / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b2;
  };
  const [hi, lo] = [lum(a), lum(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

// The focused element as "id" or "list-id/option text".
export function focusedAt(page) {
  return page.evaluate(() => {
    const el = document.activeElement;
    if (!el) return "";
    const option = el.closest("[role=option]");
    if (option) return `${option.parentElement.id}/${option.textContent}`;
    return el.id;
  });
}
