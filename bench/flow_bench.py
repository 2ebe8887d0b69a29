#!/usr/bin/env python3
"""Places synthesised designs with orvalen and with graywolf on one floorplan, routes both
with qrouter the same way, and compares the routed results.

For each design: yosys synthesises it onto the OSU 0.18 um cells, `orvalen-kit floorplan`
makes its floorplan (rows, pins on the die's edge, tracks), and then
- orvalen places it: `orvalen-kit place FLOORPLAN.def --lef` (by default with
  --effort normal, one start);
- graywolf places it: its standard-cell placer (TimberWolfSC) on the floorplan's Bookshelf
  twin (bench/def_bookshelf.py) through bench/graywolf_bookshelf.py, its cells put on the rows by orvalen's legaliser, as
  bench/place_bench.py does; its pins stay where the floorplan put them;
each placement is written back into the floorplan's DEF and routed by qrouter in batch mode
(read_lef, read_def, standard_route, quit). Reported: the placed wire length (half
perimeters of the pins, as `orvalen-kit evaluate` measures the placed DEF), the routed wire length and the vias counted
from the routed DEF, the failed routes by the router's last "Final:" line (and any net left
unwired in the routed DEF), and the times of placement and routing, each run pinned to one
core. A benchmark only, never a test: it takes minutes and needs yosys, qrouter, graywolf and
qflow-tech-osu018.

    bench/flow_bench.py [--designs mac16,mac24,mac32] [--work DIR] [--json]
"""

import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "examples", "flow"))

import def_bookshelf  # noqa: E402
import graywolf_bookshelf  # noqa: E402
import routed_def  # noqa: E402

# The designs: the flow example's multiply-accumulate at three widths.
DESIGNS = {
    "mac16": ("examples/flow/mac_pipe.v", "mac_pipe", {"W": 16}),
    "mac24": ("examples/flow/mac_pipe.v", "mac_pipe", {"W": 24}),
    "mac32": ("examples/flow/mac_pipe.v", "mac_pipe", {"W": 32}),
}


def timed(command, core, cwd=None, out=None):
    """Runs `command` pinned to `core`; its wall time in seconds."""
    start = time.monotonic()
    done = subprocess.run(["taskset", "-c", core] + command, cwd=cwd,
                          stdout=out or subprocess.DEVNULL, stderr=subprocess.PIPE,
                          env={k: v for k, v in os.environ.items() if k != "DISPLAY"})
    seconds = time.monotonic() - start
    if done.returncode != 0:
        sys.exit(f"flow_bench: {' '.join(command)} exited {done.returncode}: "
                 f"{done.stderr.decode(errors='replace')[-2000:]}")
    return seconds


def evaluate(kit, arguments):
    text = subprocess.run([kit, "evaluate"] + arguments, check=True, capture_output=True,
                          text=True).stdout
    values = dict(line.split(":", 1) for line in text.splitlines() if ":" in line)
    return float(values["wire length"]), values.get("legal", "").strip() == "yes"


def synthesise(source, top, parameters, lib, out):
    sets = "".join(f"chparam -set {k} {v} {top}; " for k, v in parameters.items())
    subprocess.run(["yosys", "-q", "-p",
                    f"read_verilog {source}; {sets}synth -top {top}; dfflibmap -liberty {lib}; "
                    f"abc -liberty {lib}; opt_clean; write_verilog -noattr {out}"], check=True)


def route(lef, placed, routed, log, core, cwd):
    script = os.path.join(cwd, os.path.basename(routed) + ".tcl")
    with open(script, "w", encoding="utf-8") as f:
        f.write(f"read_lef {lef}\nread_def {placed}\n"
                f"qrouter::standard_route {routed} false\nquit\n")
    with open(log, "wb") as out:
        start = time.monotonic()
        subprocess.run(["taskset", "-c", core, "qrouter", "-nog", "-s", script], cwd=cwd,
                       stdout=out, stderr=subprocess.STDOUT)
        seconds = time.monotonic() - start
    final = routed_def.last_final_line(log) or "no Final: line"
    failed = 0 if final == "Final: No failed routes!" else int(
        (re.findall(r"\d+", final) or ["-1"])[0])
    placed_nets = routed_def.read_nets(placed)
    routed_nets = routed_def.read_nets(routed) if os.path.exists(routed) else {}
    unwired = sum(1 for n, p in placed_nets.items() if len(p[0]) >= 2 and
                  not (n in routed_nets and routed_nets[n][1]))
    units = routed_def.units_of(placed)
    return {"routed_um": sum(n[2] for n in routed_nets.values()) / units,
            "vias": sum(n[3] for n in routed_nets.values()), "failed": failed,
            "unwired": unwired, "final": final, "route_seconds": seconds}


def run_design(args, name, work):
    source, top, parameters = DESIGNS[name]
    folder = os.path.join(work, name)
    os.makedirs(folder, exist_ok=True)
    netlist = os.path.join(folder, f"{name}.v")
    synthesise(os.path.join(ROOT, source), top, parameters, args.lib, netlist)
    floorplan = os.path.join(folder, f"{name}.floorplan.def")
    subprocess.run([args.kit, "floorplan", netlist, "--lef", args.lef, "--top", top,
                    "--utilisation", str(args.utilisation), "-o", floorplan], check=True,
                   stdout=subprocess.DEVNULL)
    stem = os.path.join(folder, name)
    def_bookshelf.to_bookshelf(floorplan, args.lef, stem)
    aux = stem + ".aux"
    cells = len(def_bookshelf.read_def(floorplan)["components"])
    units = routed_def.units_of(floorplan)
    result = {"design": name, "cells": cells}

    # orvalen
    placed = os.path.join(folder, f"{name}-orvalen.def")
    seconds = timed([args.kit, "place", floorplan, "--lef", args.lef, "--seed", str(args.seed)]
                    + args.orvalen.split() + ["-o", placed], args.core)
    length, legal = evaluate(args.kit, [floorplan, placed, "--lef", args.lef])
    routed = route(args.lef, placed, os.path.join(folder, f"{name}-orvalen.routed.def"),
                   os.path.join(folder, f"{name}-orvalen.route.log"), args.core, folder)
    result["orvalen"] = {"placed_um": length / units, "legal": legal, "place_seconds": seconds,
                         **routed}

    # graywolf
    gw = os.path.join(folder, "graywolf")
    os.makedirs(gw, exist_ok=True)
    design = graywolf_bookshelf.read_design(aux)
    notes = graywolf_bookshelf.write_graywolf(design, gw, name, seed=args.seed)
    seconds = timed([args.timberwolf, "-n", name], args.core, cwd=gw)
    rough = os.path.join(folder, f"{name}-graywolf-rough.pl")
    _, count = graywolf_bookshelf.read_graywolf(design, gw, name, rough)
    if count != notes["cells"]:
        sys.exit(f"flow_bench: graywolf placed {count} of {notes['cells']} cells of {name}")
    pl = os.path.join(folder, f"{name}-graywolf.pl")
    start = time.monotonic()
    subprocess.run([args.legaliser, aux, rough, "-o", pl], check=True, capture_output=True)
    seconds += time.monotonic() - start
    placed = os.path.join(folder, f"{name}-graywolf.def")
    def_bookshelf.to_def(floorplan, pl, placed)
    length, legal = evaluate(args.kit, [floorplan, placed, "--lef", args.lef])
    routed = route(args.lef, placed, os.path.join(folder, f"{name}-graywolf.routed.def"),
                   os.path.join(folder, f"{name}-graywolf.route.log"), args.core, folder)
    result["graywolf"] = {"placed_um": length / units, "legal": legal, "place_seconds": seconds,
                          **routed}
    return result


def table(results):
    rows = ["| design | cells | placer | placed wire length (um) | routed wire length (um) | "
            "vias | failed routes | place time (s) | route time (s) |",
            "|---|---:|---|---:|---:|---:|---:|---:|---:|"]
    for r in results:
        for placer in ("orvalen", "graywolf"):
            p = r[placer]
            failed = str(p["failed"]) + (f" ({p['unwired']} unwired)" if p["unwired"] else "")
            rows.append(f"| {r['design']} | {r['cells']:,} | {placer} | {p['placed_um']:,.0f} | "
                        f"{p['routed_um']:,.0f} | {p['vias']:,} | {failed} | "
                        f"{p['place_seconds']:.1f} | {p['route_seconds']:.0f} |")
    return "\n".join(rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"),
                        help="the build folder (configured with -DORVALEN_BUILD_BENCH=ON)")
    parser.add_argument("--designs", default=",".join(DESIGNS))
    parser.add_argument("--work", help="where the files go (default: a temporary folder)")
    parser.add_argument("--tech", default="/usr/share/qflow/tech/osu018",
                        help="the folder of osu018_stdcells.lef and .lib")
    parser.add_argument("--utilisation", type=float, default=0.6)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--orvalen", default="--effort normal",
                        help="the options of orvalen-kit place beside the seed")
    parser.add_argument("--core", default="2", help="the core each run is pinned to")
    parser.add_argument("--json", action="store_true", help="print the results as JSON too")
    args = parser.parse_args()
    args.kit = os.path.abspath(os.path.join(args.build, "orvalen-kit"))
    args.legaliser = os.path.abspath(os.path.join(args.build, "bench", "orvalen-legalise-pl"))
    args.lef = os.path.join(args.tech, "osu018_stdcells.lef")
    args.lib = os.path.join(args.tech, "osu018_stdcells.lib")
    graywolf = shutil.which("graywolf")
    if not graywolf:
        sys.exit("flow_bench: graywolf is not installed (apt-get install graywolf)")
    args.timberwolf = os.path.join(os.path.dirname(os.path.dirname(os.path.realpath(graywolf))),
                                   "lib", "graywolf", "bin", "TimberWolfSC")
    for tool in ("yosys", "qrouter", "taskset"):
        if not shutil.which(tool):
            sys.exit(f"flow_bench: {tool} is not installed")
    work = args.work or tempfile.mkdtemp(prefix="flow-bench-")
    results = []
    for name in args.designs.split(","):
        results.append(run_design(args, name, work))
        print(f"{name}: done", file=sys.stderr, flush=True)
    print(table(results))
    if args.json:
        print(json.dumps(results, indent=1))


if __name__ == "__main__":
    main()
