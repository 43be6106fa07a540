// The page in the program's real window (WebKitGTK), under the X server given by DISPLAY (Xvfb
// in the test run), driven by real key presses: pick a city, add it, see it in the list and in
// the file, remove it. A screenshot of the window goes to the screenshot folder.
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { childEnv, ensureDir, eventually, sleep, fileLabels, newWorkDir, program, screenshotDir,
         startGeocoder } from "./harness.mjs";


function xdotool(...args) {
  return execFileSync("xdotool", args, { encoding: "utf8" }).trim();
}


describe("window", { skip: !process.env.DISPLAY && "no display (run under xvfb-run)" }, () => {
  let work, geocoder, child, windowId;
  let output = "";
  before(async () => {
    work = newWorkDir();
    geocoder = await startGeocoder();
    child = spawn(program, [], {
      cwd: work.dir,
      env: childEnv({ MIRVALE_NOMINATIM_URL: geocoder.url }),
      stdio: ["ignore", "pipe", "pipe"],
    });
    child.stdout.on("data", (d) => (output += d));
    child.stderr.on("data", (d) => (output += d));
    // The window comes up within seconds; a loaded machine can take longer.
    windowId = await eventually(
      () => xdotool("search", "--onlyvisible", "--name", "^Mirvale$").split("\n")[0], 30000);
  });
  after(async () => {
    if (child && child.exitCode === null) {
      const exited = new Promise((r) => child.once("exit", r));
      child.kill("SIGTERM");
      await Promise.race([exited, sleep(5000)]);
      if (child.exitCode === null) child.kill("SIGKILL");
    }
    await geocoder?.close();
    work?.remove();
  });

  // Gives the window the keyboard and clicks a spot of the page, given from its bottom left
  // (the log panel and the controls above it have fixed heights).
  function clickFromBottom(xFraction, yFromBottom) {
    xdotool("windowfocus", "--sync", windowId);
    const g = Object.fromEntries(
      xdotool("getwindowgeometry", "--shell", windowId).split("\n").map((l) => l.split("=")));
    const x = Math.round(Number(g.WIDTH) * xFraction);
    const y = Number(g.HEIGHT) - yFromBottom;
    xdotool("mousemove", "--window", windowId, String(x), String(y), "click", "1");
  }

  it("adds and removes a city through the page with the keyboard", async () => {
    // The search field sits above the controls row and the status line, which sit above the
    // 140px log panel: its middle is 219px above the window's bottom at any window size.
    const searchFromBottom = 219;
    const added = "PORTO VELHO - RO - CLOUD";
    await eventually(async () => {
      clickFromBottom(0.75, searchFromBottom);
      xdotool("key", "ctrl+a", "BackSpace");
      xdotool("type", "--delay", "40", "porto velho");
      await sleep(600);
      xdotool("key", "--delay", "150", "Down", "Return");
      await eventually(() => assert.deepEqual(fileLabels(work.read()), [added]), 3000);
    }, 30000);

    ensureDir(screenshotDir);
    await sleep(1500);  // the list reload and the next log poll
    const shot = path.join(screenshotDir, "window-xvfb.png");
    execFileSync("import", ["-window", "root", shot]);
    console.log(`# window screenshot: ${shot}`);

    // Remove it: back from the search field, the tab stops are the city list, the UF list,
    // "Histórico", "Desfazer" (offered since the add), "Apagar tudo", "Apagar contrato", "Mapa",
    // "Atualizar" and the added list; Down selects its row, then forward to "Apagar contrato".
    clickFromBottom(0.75, searchFromBottom);
    xdotool("key", "--delay", "150", ...Array(9).fill("shift+Tab"), "Down", "Tab", "Tab", "Tab",
            "Return");
    await eventually(() => assert.deepEqual(fileLabels(work.read()), []), 10000);
    assert.match(work.read(), /<NewDataSet/);
  });
});
