// Page timings in the program's real window (WebKitGTK) under an X server, run by hand (not a
// test), on the same parameter files as page-bench.mjs:
//   xvfb-run -a -s "-screen 0 1280x800x24" \
//     node desktop/frontend/bench/window-bench.mjs [path/to/mirvale] [--sizes=3,1000] [--opens=5]
// The window's page has no way out for its own timings, so they are taken from the screen:
// screen-watch.c (compiled here with the system's C compiler) grabs rectangles of the window a
// few milliseconds apart and sends keys through XTest, all on one clock. For each size:
// - start until both lists are drawn: from starting the program until the added list and the UF
//   list show entries (and, of that, from the window's mapping);
// - keystroke in the search field until the city list's pixels change, over a query mix typed a
//   letter at a time (Escape between queries, which shows the placeholder again).
// The figures include the grab's own period (a few milliseconds).
import { execFileSync, spawn } from "node:child_process";
import { createInterface } from "node:readline";
import path from "node:path";

const flags = process.argv.slice(2).filter((a) => a.startsWith("--"));
const positional = process.argv.slice(2).filter((a) => !a.startsWith("--"));
if (positional[0]) process.env.MIRVALE_PROGRAM = path.resolve(positional[0]);
const { childEnv, newWorkDir, program, sleep } = await import("../tests/harness.mjs");
const { catalogueRows, paramFile } = await import("./param-files.mjs");

if (!process.env.DISPLAY) {
  console.error("no display: run under xvfb-run");
  process.exit(2);
}
const flag = (name, fallback) =>
  flags.find((f) => f.startsWith(`--${name}=`))?.slice(name.length + 3) ?? fallback;
const sizes = flag("sizes", "3,1000,5571,15872").split(",").map(Number);
const opens = Number(flag("opens", "5"));
const here = path.dirname(new URL(import.meta.url).pathname);
const cacheDir = path.resolve(path.dirname(program), "page-bench-files");
const watcher = path.resolve(path.dirname(program), "screen-watch");
execFileSync("cc", ["-O2", "-o", watcher, path.join(here, "screen-watch.c"), "-lXtst", "-lX11"]);

// The rectangles watched, in a window at the program's default size (wide layout): x as
// fractions of the width, y in pixels from the top, inside the added list, the UF list and the
// city list, below their headings.
const rects = { added: "0.03,70,0.38,260", ufs: "0.43,70,0.50,260", cities: "0.53,70,0.95,300" };
const order = ["added", "ufs", "cities"];
const drawn = 40;  // pixels unlike the background: a list with entries has far more

const queries = ["sao", "rio", "campinas", "porto", "belo", "natal", "palmas", "recife"];
const keysym = (ch) => (ch === " " ? "space" : ch);

function quantile(samples, q) {
  const s = [...samples].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor(q * s.length))];
}
const nowMs = () => Number(process.hrtime.bigint()) / 1e6;

// The watcher's lines as events: `next(test, ms)` resolves with the first event from now on for
// which `test` holds, or null after `ms`.
function startWatcher() {
  const child = spawn(watcher, ["Mirvale", ...order.map((k) => rects[k])],
                      { stdio: ["pipe", "pipe", "inherit"] });
  const waiting = new Set();
  let last = null;
  createInterface({ input: child.stdout }).on("line", (line) => {
    const [kind, ms, ...rest] = line.split(" ");
    const event = { kind, ms: Number(ms) };
    if (kind === "window") Object.assign(event, { id: rest[0], width: +rest[1], height: +rest[2] });
    if (kind === "frame") {
      event.rects = Object.fromEntries(
        order.map((k, i) => [k, { ink: Number(rest[2 * i]), hash: rest[2 * i + 1] }]));
      last = event;
    }
    for (const w of [...waiting]) {
      if (w.test(event)) {
        waiting.delete(w);
        w.resolve(event);
      }
    }
  });
  return {
    get last() {
      return last;
    },
    next(test, ms) {
      return new Promise((resolve) => {
        const w = { test, resolve };
        waiting.add(w);
        setTimeout(() => {
          if (waiting.delete(w)) resolve(null);
        }, ms);
      });
    },
    send: (line) => child.stdin.write(line + "\n"),
    stop: () => {
      child.stdin.end("quit\n");
      setTimeout(() => child.kill(), 1000).unref();
    },
  };
}

function startProgram(work) {
  return spawn(program, [], {
    cwd: work.dir,
    env: childEnv({ MIRVALE_GEOCODER: "builtin" }),
    stdio: ["ignore", "ignore", "ignore"],
  });
}

async function stopProgram(child) {
  if (child.exitCode !== null) return;
  const exited = new Promise((r) => child.once("exit", r));
  child.kill("SIGTERM");
  await Promise.race([exited, sleep(5000)]);
  if (child.exitCode === null) child.kill("SIGKILL");
}

// One start: the times to the window and to both lists drawn; with `keys`, then the keystrokes.
async function oneStart(xml, keys) {
  const work = newWorkDir(xml);
  const watch = startWatcher();
  const t0 = nowMs();
  const child = startProgram(work);
  try {
    const shown = await watch.next((e) => e.kind === "window", 60000);
    const lists = await watch.next(
      (e) => e.kind === "frame" && e.rects.added.ink > drawn && e.rects.ufs.ink > drawn, 60000);
    if (!shown || !lists) throw new Error("the window or its lists did not show");
    const result = { open: lists.ms - t0, afterMap: lists.ms - shown.ms, keystrokes: [] };
    if (keys) result.keystrokes = await typeQueries(watch, shown);
    return result;
  } finally {
    watch.stop();
    await stopProgram(child);
    work.remove();
  }
}

// Sends one key and waits for the city list to change; null when it did not within 3 s (a
// query whose results look the same at the list's top).
async function keystroke(watch, sym) {
  const before = watch.last.rects.cities.hash;
  const sent = watch.next((e) => e.kind === "sent", 5000);
  const changed = watch.next((e) => e.kind === "frame" && e.rects.cities.hash !== before, 3000);
  watch.send(`key ${sym}`);
  const [s, c] = await Promise.all([sent, changed]);
  return s && c ? c.ms - s.ms : null;
}

async function typeQueries(watch, shown) {
  // Focus the search field with a click (as the window test does): it sits above the controls
  // row and the 140px log panel.
  execFileSync("xdotool", ["windowfocus", "--sync", shown.id, "mousemove", "--window", shown.id,
                           String(Math.round(shown.width * 0.75)),
                           String(shown.height - (140 + 8 + 31 + 8 + 16)), "click", "1"]);
  await sleep(500);
  const samples = [];
  for (let round = 0; round < 2; round++) {
    for (const q of queries) {
      for (const ch of q) {
        const ms = await keystroke(watch, keysym(ch));
        if (round > 0) samples.push(ms);
        await sleep(200);  // the list settles: a late repaint is not taken for the next key's
      }
      await keystroke(watch, "Escape");
      await sleep(200);
    }
  }
  const missed = samples.filter((ms) => ms === null).length;
  if (missed) console.log(`  ${missed} keystrokes left the city list's top unchanged`);
  return samples.filter((ms) => ms !== null);
}

const pair = (xs) =>
  xs.length ? `${quantile(xs, 0.5).toFixed(0)} / ${quantile(xs, 0.95).toFixed(0)}` : "-";
console.log(`program: ${program}`);
const all = catalogueRows(program);
const results = [];
for (const rows of sizes) {
  const xml = paramFile(program, rows, all, all[0], cacheDir);
  const starts = [];
  for (let i = 0; i < opens; i++) starts.push(await oneStart(xml, i === opens - 1));
  const r = {
    rows,
    open: starts.map((s) => s.open),
    afterMap: starts.map((s) => s.afterMap),
    keystrokes: starts.flatMap((s) => s.keystrokes),
  };
  console.log(`${rows} rows: start to lists ${pair(r.open)} ms, window to lists ` +
              `${pair(r.afterMap)} ms, keystroke ${pair(r.keystrokes)} ms ` +
              `(n=${r.keystrokes.length})`);
  results.push(r);
}
console.log("\n| rows | start to both lists ms (median / p95) | window mapped to both lists ms |" +
            " keystroke to city list changed ms |");
console.log("|---:|---:|---:|---:|");
for (const r of results) {
  console.log(`| ${r.rows} | ${pair(r.open)} | ${pair(r.afterMap)} | ${pair(r.keystrokes)} |`);
}
