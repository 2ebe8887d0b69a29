#!/usr/bin/env python3
"""Places designs with orvalen and with graywolf, each on one core, side by side.

For each design: graywolf's standard-cell placer on the design converted to
its files (bench/graywolf_bookshelf.py), its placement mapped back and put on
the design's rows by orvalen's legaliser (bench/orvalen-legalise-pl); then
orvalen, by default the kit's path import-bookshelf -> run --moves-per-cell K
-> export-pl, or any kit command line given with --orvalen. Every placement
is checked with `orvalen-kit evaluate`; the table gives the wire length it
prints (half-perimeter, pin offsets, unweighted) and the wall time of the
placing alone (not the conversions), each run pinned to one core.

Needs graywolf installed (Debian's package `graywolf`); a benchmark only, no
test runs it.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import graywolf_bookshelf  # noqa: E402

# The designs of the benchmark, made by orvalen-designgen from a seed.
GENERATED = {
    "d12k": "130 700 0.66 7 4",
    "d50k": "240 1200 0.88 25 8 --pads 400 --nets-per-cell 1.25 --high-fanout 4 --fanout 500 "
            "--macro-pins 24 --subrows",
    # Cells on more nets than d12k's, a few of high fanout, 250 pads: a
    # harder design of about 17,000 cells.
    "d17k": "110 1000 0.78 11 6 --pads 250 --nets-per-cell 1.6 --high-fanout 6 --fanout 200 "
            "--macro-pins 20 --subrows",
}


def timberwolf():
    """graywolf's standard-cell placer, where the graywolf package keeps it."""
    graywolf = shutil.which("graywolf")
    if not graywolf:
        sys.exit("place_bench: graywolf is not installed (apt-get install graywolf)")
    real = os.path.realpath(graywolf)
    return os.path.join(os.path.dirname(os.path.dirname(real)), "lib", "graywolf", "bin",
                        "TimberWolfSC")


def timed(command, cores, cwd=None, out=None):
    """Runs `command` pinned to `cores`; its wall time in seconds."""
    start = time.monotonic()
    done = subprocess.run(["taskset", "-c", cores] + command, cwd=cwd, stdout=out or
                          subprocess.DEVNULL, stderr=subprocess.PIPE,
                          env={k: v for k, v in os.environ.items() if k != "DISPLAY"})
    seconds = time.monotonic() - start
    if done.returncode != 0:
        sys.exit(f"place_bench: {' '.join(command)} exited {done.returncode}: "
                 f"{done.stderr.decode(errors='replace')[-2000:]}")
    return seconds


def evaluate(kit, aux, pl):
    text = subprocess.run([kit, "evaluate", aux, pl], check=True, capture_output=True,
                          text=True).stdout
    values = {}
    for line in text.splitlines():
        key, _, value = line.partition(":")
        values[key.strip()] = value.strip()
    return float(values["wire length"]), values.get("legal") == "yes"


def run_graywolf(args, kit, aux, work, name):
    folder = os.path.join(work, "graywolf")
    os.makedirs(folder, exist_ok=True)
    design = graywolf_bookshelf.read_design(aux)
    notes = graywolf_bookshelf.write_graywolf(design, folder, name, seed=args.seed)
    kept = os.path.join(folder, f"{name}.seconds")
    if args.reuse_graywolf and os.path.exists(kept):
        with open(kept, encoding="utf-8") as f:
            seconds = float(f.read())
    else:
        seconds = timed([args.timberwolf, "-n", name], args.core, cwd=folder)
        graywolf_bookshelf.write_whole(kept, f"{seconds}\n")
    rough = os.path.join(work, f"{name}-graywolf-rough.pl")
    aligned, placed = graywolf_bookshelf.read_graywolf(design, folder, name, rough)
    if placed != notes["cells"]:
        sys.exit(f"place_bench: graywolf placed {placed} of {notes['cells']} cells of {name}")
    legal = os.path.join(work, f"{name}-graywolf.pl")
    told = subprocess.run([args.legaliser, aux, rough, "-o", legal], check=True,
                          capture_output=True, text=True).stdout
    notes["site-aligned on the design's rows as graywolf wrote it"] = "yes" if aligned else "no"
    for line in told.splitlines():
        key, _, value = line.partition(":")
        if key.startswith("moved") or "displacement" in key:
            notes[key] = value.strip()
    notes["wire length as graywolf wrote it"] = f"{evaluate(kit, aux, rough)[0]:.0f}"
    length, is_legal = evaluate(kit, aux, legal)
    return {"length": length, "legal": is_legal, "seconds": seconds, "notes": notes,
            "cells": notes["cells"]}


def run_orvalen(args, kit, aux, work, name, command, cores, moves_per_cell=None):
    out = os.path.join(work, f"{name}-orvalen.pl")
    if command:
        words = [w.format(aux=aux, out=out) for w in command.split()]
        seconds = timed([kit] + words, cores)
    else:
        net, mapping, report = (os.path.join(work, f"{name}.{e}") for e in ("net", "map",
                                                                             "report"))
        seconds = timed([kit, "import-bookshelf", aux, "-o", net, "--map", mapping], cores)
        with open(report, "wb") as f:
            seconds += timed([kit, "run", "--seed", str(args.seed), "--moves-per-cell",
                              str(moves_per_cell or args.moves_per_cell), net], cores, out=f)
        seconds += timed([kit, "export-pl", net, report, "--map", mapping, "-o", out], cores)
    length, is_legal = evaluate(kit, aux, out)
    return {"length": length, "legal": is_legal, "seconds": seconds,
            "k": moves_per_cell or args.moves_per_cell}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(here, "..", "build"),
                        help="the build folder (configured with -DORVALEN_BUILD_BENCH=ON)")
    parser.add_argument("--work", help="where the files go (default: a temporary folder)")
    parser.add_argument("--designs", default="rows240,d12k,d50k",
                        help="rows240 (the example), d12k, d17k, d50k (generated), or "
                        "NAME=DESIGN.aux")
    parser.add_argument("--core", default="2", help="the core each run is pinned to")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--moves-per-cell", type=int, default=100,
                        help="K of the kit's path import-bookshelf -> run -> export-pl")
    parser.add_argument("--match-time", action="store_true", help="also run that path with "
                        "the K that takes about graywolf's time")
    parser.add_argument("--reuse-graywolf", action="store_true", help="take graywolf's "
                        "placement and time from an earlier run in the same --work folder")
    parser.add_argument("--orvalen", help="a kit command line instead of that path, with {aux} "
                        "and {out}: e.g. 'place {aux} -o {out} --effort 2'")
    parser.add_argument("--jobs8", help="a kit command line for a second run on 8 cores in "
                        "graywolf's time, with {aux}, {out} and {seconds}: e.g. 'place {aux} "
                        "-o {out} --jobs 8 --time {seconds}'")
    parser.add_argument("--cores8", default="0-7", help="the cores of the --jobs8 run")
    parser.add_argument("--timberwolf", help="graywolf's standard-cell placer (default: the "
                        "graywolf package's own)")
    args = parser.parse_args()
    args.timberwolf = args.timberwolf or timberwolf()
    kit = os.path.abspath(os.path.join(args.build, "orvalen-kit"))
    gen = os.path.abspath(os.path.join(args.build, "bench", "orvalen-designgen"))
    args.legaliser = os.path.abspath(os.path.join(args.build, "bench", "orvalen-legalise-pl"))
    work = args.work or tempfile.mkdtemp(prefix="place-bench-")
    os.makedirs(work, exist_ok=True)
    rows = []
    for item in args.designs.split(","):
        name, _, aux = item.partition("=")
        if not aux and name == "rows240":
            aux = os.path.join(here, "..", "examples", "rows240", "rows240.aux")
        elif not aux:
            aux = os.path.join(work, name, f"{name}.aux")
            subprocess.run([gen, os.path.join(work, name), name] + GENERATED[name].split(),
                           check=True)
        aux = os.path.abspath(aux)
        place = os.path.join(work, name + "-runs")
        os.makedirs(place, exist_ok=True)
        gw = run_graywolf(args, kit, aux, place, name)
        ov = run_orvalen(args, kit, aux, place, name, args.orvalen, args.core)
        matched = None
        if args.match_time and not args.orvalen:
            # The run's time grows with K about in proportion: the K that
            # takes about graywolf's time, from the first run's.
            k = max(1, int(args.moves_per_cell * 0.95 * gw["seconds"] / max(ov["seconds"], 0.05)))
            matched = run_orvalen(args, kit, aux, place, name + "-matched", None, args.core, k)
        j8 = None
        if args.jobs8:
            j8 = run_orvalen(args, kit, aux, place, name + "-jobs8",
                             args.jobs8.replace("{seconds}", f"{gw['seconds']:.1f}"), args.cores8)
        rows.append((name, gw, ov, matched, j8))
        print(f"{name}: graywolf's conversion: " +
              "; ".join(f"{k} {v}" for k, v in gw["notes"].items()), file=sys.stderr)
        sys.stderr.flush()
    what = args.orvalen or f"import-bookshelf, run --moves-per-cell {args.moves_per_cell}, export-pl"
    print(f"orvalen: {what}; each on core {args.core}; seed {args.seed}")
    head = ("| design | cells | graywolf wire length | graywolf time (s) | orvalen wire length | "
            "orvalen time (s) | orvalen / graywolf |")
    line = "|---|---|---|---|---|---|---|"
    if args.match_time and not args.orvalen:
        head += " orvalen in graywolf's time: K, wire length, time (s) | its ratio |"
        line += "---|---|"
    if args.jobs8:
        head += " 8 jobs in graywolf's time | 8 jobs / graywolf |"
        line += "---|---|"
    print(head)
    print(line)
    for name, gw, ov, matched, j8 in rows:
        mark = lambda r: "" if r["legal"] else " (not legal)"
        text = (f"| {name} | {gw['cells']:,} | {gw['length']:,.0f}{mark(gw)} | {gw['seconds']:.1f} "
                f"| {ov['length']:,.0f}{mark(ov)} | {ov['seconds']:.1f} | "
                f"{ov['length'] / gw['length']:.3f} |")
        if matched:
            text += (f" {matched['k']}, {matched['length']:,.0f}{mark(matched)}, "
                     f"{matched['seconds']:.1f} | {matched['length'] / gw['length']:.3f} |")
        if j8:
            text += f" {j8['length']:,.0f}{mark(j8)} ({j8['seconds']:.1f} s) | " \
                    f"{j8['length'] / gw['length']:.3f} |"
        print(text)
    print(f"files in {work}", file=sys.stderr)


if __name__ == "__main__":
    main()
