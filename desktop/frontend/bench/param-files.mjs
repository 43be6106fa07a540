// Parameter files of a chosen number of rows for the page bench, made by the program itself: a
// generated import file (UF;CIDADE;TIPO;AMBIENTE) run through `mirvale import` with the built-in
// geocoder, so that the rows are exactly what the program writes. Files are kept in `cacheDir`
// by row count and made again only when missing.
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, renameSync, rmSync, writeFileSync }
  from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { childEnv } from "../tests/harness.mjs";

const environments = ["Default", "Demo", "Teste"];

function run(program, args, cwd) {
  return execFileSync(program, args, {
    cwd,
    encoding: "utf8",
    env: childEnv({ MIRVALE_GEOCODER: "builtin" }),
    stdio: ["ignore", "pipe", "pipe"],
    maxBuffer: 64 * 1024 * 1024,
  });
}

// Every (UF, city, environment) the file can hold: a row's identity is its city name and its
// environment, so a name found in several UFs is taken once, for its first UF. Ordered by
// environment, then city name, so that a file of n rows is the first n of them.
export function catalogueRows(program) {
  const cwd = mkdtempSync(path.join(tmpdir(), "mirvale-bench-cat-"));
  try {
    const ufs = run(program, ["ufs"], cwd).split("\n").filter(Boolean);
    const firstUF = new Map();
    for (const uf of ufs) {
      for (const city of run(program, ["cities", uf], cwd).split("\n").filter(Boolean)) {
        if (!firstUF.has(city)) firstUF.set(city, uf);
      }
    }
    const names = [...firstUF.keys()].sort();
    return environments.flatMap((env) => names.map((city) => ({ uf: firstUF.get(city), city, env })));
  } finally {
    rmSync(cwd, { recursive: true, force: true });
  }
}

// The text of a parameter file of `rows` rows (at most every row but `spare`, the row the bench
// adds), made once and then read from `cacheDir`.
export function paramFile(program, rows, all, spare, cacheDir) {
  mkdirSync(cacheDir, { recursive: true });
  const cached = path.join(cacheDir, `rows-${rows}.xml`);
  if (existsSync(cached)) return readFileSync(cached, "utf8");
  const chosen = all.filter((r) => r !== spare).slice(0, rows);
  if (chosen.length !== rows) throw new Error(`the catalogue gives at most ${chosen.length} rows`);
  const cwd = mkdtempSync(path.join(tmpdir(), "mirvale-bench-gen-"));
  try {
    const csv = path.join(cwd, "cidades.csv");
    writeFileSync(csv, "UF;CIDADE;TIPO;AMBIENTE\n" +
      chosen.map((r) => `${r.uf};${r.city};CLOUD;${r.env}`).join("\n") + "\n");
    run(program, ["import", csv], cwd);
    const xml = readFileSync(path.join(cwd, "Quorvane.xml"), "utf8");
    const count = (xml.match(/<Table>/g) ?? []).length;
    if (count !== rows) throw new Error(`import wrote ${count} rows, not ${rows}`);
    writeFileSync(cached + ".tmp", xml);
    renameSync(cached + ".tmp", cached);
    return xml;
  } finally {
    rmSync(cwd, { recursive: true, force: true });
  }
}
