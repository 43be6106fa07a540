#!/usr/bin/env python3
"""Builds the catalogue JSON (internal/cities/municipios.json) from the municipios-brasileiros
dataset (municipios.csv + estados.csv).

Run by hand when the dataset changes:
    python3 tools/catalog/gen_catalog.py <dataset dir> internal/cities/municipios.json

Names are written the way the program normalises them: canonical decomposition, nonspacing
marks dropped, upper case. The UFs follow their numeric codes (11 RO ... 53 DF) and each UF's
names are in ascending byte order. The script checks the result against the known shape of the
official list and refuses to write anything else.
"""

import csv
import json
import re
import sys
import unicodedata
from collections import Counter
from pathlib import Path

# The per-UF counts of the official list, in catalogue order.
EXPECTED_COUNTS = [
    ("RO", 52), ("AC", 22), ("AM", 62), ("RR", 15), ("PA", 144), ("AP", 16), ("TO", 139),
    ("MA", 217), ("PI", 224), ("CE", 184), ("RN", 167), ("PB", 223), ("PE", 185), ("AL", 102),
    ("SE", 75), ("BA", 417), ("MG", 853), ("ES", 78), ("RJ", 92), ("SP", 645), ("PR", 399),
    ("SC", 295), ("RS", 497), ("MS", 79), ("MT", 142), ("GO", 246), ("DF", 1),
]
EXPECTED_TOTAL = 5571
EXPECTED_APOSTROPHES = 47
EXPECTED_HYPHENS = 27
EXPECTED_PARENTHESES = {("RN", "AUGUSTO SEVERO (CAMPO GRANDE)"), ("RN", "JANUARIO CICCO (BOA SAUDE)")}
EXPECTED_SHARED = 241

NAME_SHAPE = re.compile(r"^[A-Z '()-]{3,32}$")


def normalize(name: str) -> str:
    decomposed = unicodedata.normalize("NFD", name)
    kept = "".join(ch for ch in decomposed if unicodedata.category(ch) != "Mn")
    # Per character, so that only one-to-one mappings apply (no "SS" for a sharp s).
    return "".join(ch.upper() if len(ch.upper()) == 1 else ch for ch in kept)


def read_states(path: Path):
    with path.open(encoding="utf-8-sig", newline="") as f:
        rows = list(csv.DictReader(f))
    return sorted(((int(r["codigo_uf"]), r["uf"].strip().upper()) for r in rows))


def read_cities(path: Path):
    by_code = {}
    with path.open(encoding="utf-8", newline="") as f:
        for r in csv.DictReader(f):
            by_code.setdefault(int(r["codigo_uf"]), []).append(normalize(r["nome"]))
    return by_code


def build(dataset: Path):
    states = read_states(dataset / "estados.csv")
    cities = read_cities(dataset / "municipios.csv")
    unknown = set(cities) - {code for code, _ in states}
    if unknown:
        raise SystemExit(f"municipios.csv names unknown UF codes: {sorted(unknown)}")
    catalogue = []
    for code, uf in states:
        names = sorted(cities.get(code, []), key=lambda n: n.encode("utf-8"))
        catalogue.append({"uf": uf, "cities": names})
    return catalogue


def check(catalogue):
    problems = []
    got_counts = [(e["uf"], len(e["cities"])) for e in catalogue]
    if got_counts != EXPECTED_COUNTS:
        problems.append(f"per-UF counts differ: {got_counts}")
    pairs = [(e["uf"], n) for e in catalogue for n in e["cities"]]
    if len(pairs) != EXPECTED_TOTAL:
        problems.append(f"{len(pairs)} names, expected {EXPECTED_TOTAL}")
    for uf, n in pairs:
        if not NAME_SHAPE.match(n) or " - " in n or "- " in n or " -" in n:
            problems.append(f"unexpected name shape: {uf} {n!r}")
    for e in catalogue:
        dup = [n for n, k in Counter(e["cities"]).items() if k > 1]
        if dup:
            problems.append(f"{e['uf']} repeats {dup}")
    apostrophes = sum("'" in n for _, n in pairs)
    hyphens = sum("-" in n for _, n in pairs)
    parens = {(uf, n) for uf, n in pairs if "(" in n or ")" in n}
    shared = sum(1 for k in Counter(n for _, n in pairs).values() if k > 1)
    if apostrophes != EXPECTED_APOSTROPHES:
        problems.append(f"{apostrophes} names with apostrophes, expected {EXPECTED_APOSTROPHES}")
    if hyphens != EXPECTED_HYPHENS:
        problems.append(f"{hyphens} names with hyphens, expected {EXPECTED_HYPHENS}")
    if parens != EXPECTED_PARENTHESES:
        problems.append(f"names with parentheses: {sorted(parens)}")
    if shared != EXPECTED_SHARED:
        problems.append(f"{shared} names under several UFs, expected {EXPECTED_SHARED}")
    return problems


def render(catalogue) -> str:
    # One UF per line keeps diffs of the committed file readable.
    lines = [json.dumps(e, ensure_ascii=True, separators=(",", ":")) for e in catalogue]
    return "[\n" + ",\n".join(lines) + "\n]\n"


def main(argv):
    if len(argv) != 3:
        raise SystemExit(f"usage: {argv[0]} <dataset dir> <output json>")
    catalogue = build(Path(argv[1]))
    problems = check(catalogue)
    if problems:
        raise SystemExit("catalogue check failed:\n  " + "\n  ".join(problems))
    Path(argv[2]).write_text(render(catalogue), encoding="utf-8")
    total = sum(len(e["cities"]) for e in catalogue)
    print(f"wrote {argv[2]}: {len(catalogue)} UFs, {total} names")


if __name__ == "__main__":
    main(sys.argv)
