#!/usr/bin/env bash
# Whole-process cost of the file operations against the parser's own: a bare expat parse of the
# same bytes (built here from a few lines of C: read the file, XML_Parse with an empty start
# handler), then `mirvale list`, `mirvale add` and `mirvale remove` (built-in geocoder, so no
# network), on parameter files of 1,000, 5,571 and 15,873 rows. Prints, per size and operation,
# the median wall time, the median CPU time (user + system), the largest peak memory, and the
# ratios to the bare parse's median wall and CPU times. Needs a plain (non-sanitizer) build tree.
# Further programs (an older build's mirvale, say) are measured in the same run, beside it.
#   tools/bench-file-ops.sh [build-dir] [runs] [other-mirvale...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-15}
shift $(($# > 2 ? 2 : $#))
cmake --build "$build" --target mirvale >/dev/null
program=$PWD/$build/mirvale

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/bare.c" <<'EOF'
#include <expat.h>
#include <stdio.h>
#include <stdlib.h>
static void XMLCALL start(void *d, const XML_Char *n, const XML_Char **a) { (void)d; (void)n; (void)a; }
int main(int argc, char **argv) {
  FILE *f = fopen(argv[argc - 1], "rb");
  if (!f) return 1;
  fseek(f, 0, SEEK_END); long n = ftell(f); fseek(f, 0, SEEK_SET);
  char *buf = malloc((size_t)n);
  if (fread(buf, 1, (size_t)n, f) != (size_t)n) return 1;
  XML_Parser p = XML_ParserCreate("UTF-8");
  XML_SetStartElementHandler(p, start);
  int ok = XML_Parse(p, buf, (int)n, 1) == XML_STATUS_OK;
  XML_ParserFree(p); free(buf); fclose(f);
  return ok ? 0 : 1;
}
EOF
cc -O2 -o "$work/bare" "$work/bare.c" -lexpat

# A parameter file of N rows as the program writes it (rows in record-key order), with labels,
# addresses and coordinates of the real rows' lengths.
make_file() {
  python3 - "$1" "$2" <<'EOF'
import sys
n, out = int(sys.argv[1]), sys.argv[2]
ufs = "AC AL AP AM BA CE DF ES GO MA MT MS MG PA PB PR PE PI RJ RN RS RO RR SC SP SE TO".split()
words = ["SAO", "JOSE", "DOS", "CAMPOS", "SANTA", "RITA", "NOVA", "BOA", "VISTA", "DO", "SUL"]
envs = [("Default", ""), ("Demo", " - DEMO"), ("Teste", " - TESTE")]
rows = []
for i in range(n):
    name = f"{words[i % 11]} {words[(i // 11) % 11]} {i // 3:05d}"
    env, suffix = envs[i % 3]
    uf = ufs[i % 27]
    slug = name.lower().replace(" ", "-")
    rows.append((f"{name}\x1f{env.upper()}", f"""
  <Table>
    <Cidade>{name} - {uf} - CLOUD{suffix}</Cidade>
    <Url>https://cloud.example.com.br/{slug}-{uf.lower()}{suffix.lower().replace(' - ', '-')}</Url>
    <Mapa>-23.5505199;-46.6333094</Mapa>
    <Ambiente>{env}</Ambiente>
    <TipoImplantacao>CLOUD</TipoImplantacao>
  </Table>"""))
rows.sort(key=lambda r: r[0].encode())
with open(out, "w", newline="\n") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<NewDataSet>')
    f.write("".join(r[1] for r in rows))
    f.write("\n</NewDataSet>")
EOF
}

export MIRVALE_GEOCODER=builtin
unset QUORVANE_XML_PATH
for rows in 1000 5571 15873; do
  mkdir "$work/$rows"
  make_file "$rows" "$work/$rows/Quorvane.xml"
done

# Each run is one process, timed with wait4: wall time from the clock, CPU time (user + system)
# and peak resident memory from the kernel's accounting of that child alone. The operations are
# interleaved, so that a busy moment of the machine hits each of them alike.
python3 - "$work" "$runs" "$program" "$@" <<'EOF'
import os, statistics, sys, time
work, runs, programs = sys.argv[1], int(sys.argv[2]), sys.argv[3:]

# posix_spawn, not fork: a forked child's peak memory would start at this interpreter's size.
def run(argv, cwd):
    os.chdir(cwd)
    quiet = [(os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
             (os.POSIX_SPAWN_OPEN, 2, os.devnull, os.O_WRONLY, 0)]
    start = time.perf_counter()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=quiet)
    _, status, usage = os.wait4(pid, 0)
    wall = time.perf_counter() - start
    code = os.waitstatus_to_exitcode(status)
    if code != 0:
        sys.exit(f"failed ({code}): {' '.join(argv)}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss

ops = [("bare", [f"{work}/bare", "Quorvane.xml"])]
for n, program in enumerate(programs):
    tag = "" if n == 0 else f"#{n}"
    ops += [(f"list{tag}", [program, "list"]),
            (f"add{tag}", [program, "add", "SP", "Campinas"]),
            (f"remove{tag}", [program, "remove", "CAMPINAS - SP - CLOUD"])]
for n, program in enumerate(programs[1:], 1):
    print(f"#{n}: {program}")
print(f"{'rows':>6} {'op':<9} {'wall_ms':>8} {'cpu_ms':>8} {'peak_kb':>8} {'wall/bare':>9} {'cpu/bare':>9}")
for rows in (1000, 5571, 15873):
    cwd = f"{work}/{rows}"
    for name, argv in ops:
        if not name.startswith(("add", "remove")):
            run(argv, cwd)
    got = {name: [] for name, _ in ops}
    for _ in range(runs):
        for name, argv in ops:
            got[name].append(run(argv, cwd))
    med = {name: (statistics.median(r[0] for r in v), statistics.median(r[1] for r in v),
                  max(r[2] for r in v)) for name, v in got.items()}
    bw, bc, _ = med["bare"]
    for name, _ in ops:
        w, c, m = med[name]
        print(f"{rows:>6} {name:<9} {w*1000:8.1f} {c*1000:8.1f} {m:8d} {w/bw:8.2f}x {c/max(bc, 1e-6):8.2f}x")
    print(f"# {rows} rows: {os.path.getsize(cwd + '/Quorvane.xml')} bytes")
EOF
