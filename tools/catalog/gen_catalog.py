#!/usr/bin/env python3
"""Builds the catalogue JSON (internal/cities/municipios.json) and the table of municipal-seat
coordinates (internal/cities/seat_coordinates.tsv) from the municipios-brasileiros dataset
(municipios.csv + estados.csv).

Run by hand when the dataset changes:
    python3 tools/catalog/gen_catalog.py <dataset dir> internal/cities/municipios.json \
        internal/cities/seat_coordinates.tsv
With --check first, nothing is written: the exit status is 1 when either file differs from what
the dataset gives, 77 (skipped) when the dataset is not there. The build's tests run this to keep
the committed files honest.

Names are written the way the program normalises them: canonical decomposition, nonspacing
marks dropped, upper case. The UFs follow their numeric codes (11 RO ... 53 DF) and each UF's
names are in ascending byte order. The coordinates table lists the same pairs in the same order,
one "UF<TAB>NAME<TAB>LATITUDE<TAB>LONGITUDE" line each, the numbers in their shortest decimal
form (the form the program writes into a row). The script checks the result against the known
shape of the official list and Brazil's extent and refuses to write anything else.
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

# Brazil's extreme points with a little room: Chui (south), Monte Caburai (north), Serra da
# Contamana (west) and the Martim Vaz islands (east). Every municipal seat lies inside.
LAT_RANGE = (-33.76, 5.28)
LON_RANGE = (-74.0, -28.8)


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
    """UF code -> list of (name, latitude, longitude)."""
    by_code = {}
    with path.open(encoding="utf-8", newline="") as f:
        for r in csv.DictReader(f):
            seat = (normalize(r["nome"]), float(r["latitude"]), float(r["longitude"]))
            by_code.setdefault(int(r["codigo_uf"]), []).append(seat)
    return by_code


def build(dataset: Path):
    states = read_states(dataset / "estados.csv")
    cities = read_cities(dataset / "municipios.csv")
    unknown = set(cities) - {code for code, _ in states}
    if unknown:
        raise SystemExit(f"municipios.csv names unknown UF codes: {sorted(unknown)}")
    catalogue, seats = [], []
    for code, uf in states:
        ordered = sorted(cities.get(code, []), key=lambda seat: seat[0].encode("utf-8"))
        catalogue.append({"uf": uf, "cities": [name for name, _, _ in ordered]})
        seats.extend((uf, name, lat, lon) for name, lat, lon in ordered)
    return catalogue, seats


def check(catalogue, seats):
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
    for uf, name, lat, lon in seats:
        if not (LAT_RANGE[0] <= lat <= LAT_RANGE[1] and LON_RANGE[0] <= lon <= LON_RANGE[1]):
            problems.append(f"seat outside Brazil: {uf} {name} {lat} {lon}")
    return problems


def render(catalogue) -> str:
    # One UF per line keeps diffs of the committed file readable.
    lines = [json.dumps(e, ensure_ascii=True, separators=(",", ":")) for e in catalogue]
    return "[\n" + ",\n".join(lines) + "\n]\n"


def render_seats(seats) -> str:
    # repr() gives the shortest text that reads back as the same 64-bit number.
    header = "# uf\tname\tlatitude\tlongitude (generated by tools/catalog/gen_catalog.py)\n"
    return header + "".join(f"{uf}\t{name}\t{lat!r}\t{lon!r}\n" for uf, name, lat, lon in seats)


def main(argv):
    check_only = len(argv) > 1 and argv[1] == "--check"
    args = argv[2:] if check_only else argv[1:]
    if len(args) != 3:
        raise SystemExit(f"usage: {argv[0]} [--check] <dataset dir> <output json> <output tsv>")
    dataset, json_path, seats_path = Path(args[0]), Path(args[1]), Path(args[2])
    if check_only and not dataset.is_dir():
        print(f"skipped: no dataset at {dataset}")
        sys.exit(77)
    catalogue, seats = build(dataset)
    problems = check(catalogue, seats)
    if problems:
        raise SystemExit("catalogue check failed:\n  " + "\n  ".join(problems))
    outputs = [(json_path, render(catalogue)), (seats_path, render_seats(seats))]
    if check_only:
        stale = [str(p) for p, text in outputs
                 if not p.exists() or p.read_text(encoding="utf-8") != text]
        if stale:
            raise SystemExit(f"out of date with {dataset}: {', '.join(stale)}")
        print(f"up to date: {json_path}, {seats_path}")
        return
    for path, text in outputs:
        path.write_text(text, encoding="utf-8")
    total = sum(len(e["cities"]) for e in catalogue)
    print(f"wrote {json_path} and {seats_path}: {len(catalogue)} UFs, {total} names")


if __name__ == "__main__":
    main(sys.argv)
