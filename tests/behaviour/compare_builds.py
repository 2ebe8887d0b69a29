#!/usr/bin/env python3
"""Runs two builds of orvalen on the same inputs and commands and reports every
difference in what they do: standard output, standard error, exit status and
every file left in the case's folder, byte for byte, once the figures that
vary from run to run are masked (--masks lists them; each is described where
it is defined).

    compare_builds.py BEFORE_BUILD_DIR AFTER_BUILD_DIR [--quick] [--keep] [--jobs N] [--only TEXT]

Each build folder holds orvalen, orvalen-kit and bench/orvalen-netgen,
bench/orvalen-designgen, bench/orvalen-shuffle. The inputs are made once, with
the BEFORE build's generators, so both builds read the same bytes. Each case
runs in a folder of its own, made afresh for each build at the same path, so
that messages naming files agree. Prints one line per case that differs, then
"N passed, N failed"; exits 1 when any case differs.

Plain orvalen seeds its runs from the calendar time in whole seconds. A case
that runs it on a usable netlist (and `orvalen-kit run` without --seed) runs
both builds one after the other and counts only when both began and ended
within one calendar second, so both read the same seed; it is tried again
from the start of a fresh second otherwise. Every other run is seeded
(`orvalen-kit run --seed S`, sweeps) or does not depend on the seed.
"""

import argparse
import concurrent.futures
import dataclasses
import fcntl
import os
import pty
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty

TOOLS = {
    "orvalen": "orvalen",
    "kit": "orvalen-kit",
    "netgen": "bench/orvalen-netgen",
    "designgen": "bench/orvalen-designgen",
    "shuffle": "bench/orvalen-shuffle",
}

STEP_TIMEOUT = 120  # seconds; a step that takes longer is a difference of its own
SAME_SECOND_TRIES = 6

# --------------------------------------------------------------------------
# Masks: the only parts of an output allowed to differ. Each is as narrow as
# the figure it hides.

# The last line of every final report: the wall-clock time of the run. Written
# by orvalen, `run`, `sweep --best` and `sweep-merge --best` (the report files
# and standard output alike).
RUNNING_TIME = re.compile(rb"Running time of Orvalen: -?[0-9]+ seconds\t-?[0-9]+ milliseconds\.")
RUNNING_TIME_MASKED = b"Running time of Orvalen: # seconds\t# milliseconds."

# The `seconds` column (the sixth) of a sweep table's rows: each run's wall
# clock. Only in an output that holds the table's header line, and only where
# the five columns before it are the numbers a sweep writes there (no quotes,
# so the column count is sure). sweep-merge copies it from its tables.
TABLE_HEADER = b"seed,status,cost,moves,accepted,seconds,message,"
TABLE_SECONDS = re.compile(rb"(?m)^([0-9]+,[0-9]+,-?[0-9]*,[0-9]+,[0-9]+,)-?[0-9]+\.[0-9]{3}(?=,)")

# Only where standard error is a terminal (cases marked pty):
# A progress line is redrawn in place: "\r" TEXT "\033[K". How many redraws
# come between the first and the last depends on the clock (run redraws at most
# ten times a second; a sweep's watcher wakes every 100 ms and may see several
# runs end at once), so of each unbroken sequence of redraws only the first,
# the last one with text, and the clearing redraws after it are kept.
REDRAW = re.compile(rb"\r[^\r\n]*?\x1b\[K")
REDRAWS = re.compile(rb"(?:\r[^\r\n]*?\x1b\[K)+")
# run --progress: "left M:SS" or "left H:MM:SS", the time left at the rate so far,
# shown only once a millisecond has passed: the field goes, whether there or not.
RUN_TIME_LEFT = re.compile(rb"  left [0-9]+:[0-9]{2}(?::[0-9]{2})?")
# sweep progress: "about 12 s left", "about 3 min 05 s left", "about 2 h 07 min left".
SWEEP_TIME_LEFT = re.compile(rb"  about [0-9]+ (?:s|min [0-9]{2} s|h [0-9]{2} min) left")

MASKS = [
    "running time: 'Running time of Orvalen: S seconds<TAB>M milliseconds.' -> S and M",
    "sweep table: the seconds column of each row, where the table header is present",
    "terminal only: the progress redraws between the first and the last of each sequence",
    "terminal only: the field 'left M:SS' of run --progress, and 'about ... left' of a sweep",
]


def keep_first_and_last_redraw(match):
    redraws = REDRAW.findall(match.group(0))
    with_text = [i for i, r in enumerate(redraws) if r != b"\r\x1b[K"]
    if not with_text:
        return match.group(0)
    last = with_text[-1]
    kept = [redraws[0]] + ([redraws[last]] if last > 0 else []) + redraws[last + 1 :]
    return b"".join(kept)


def mask(data, terminal=False):
    data = RUNNING_TIME.sub(RUNNING_TIME_MASKED, data)
    if TABLE_HEADER in data:
        data = TABLE_SECONDS.sub(rb"\1#", data)
    if terminal:
        data = REDRAWS.sub(keep_first_and_last_redraw, data)
        data = RUN_TIME_LEFT.sub(b"", data)
        data = SWEEP_TIME_LEFT.sub(b"  about # left", data)
    return data


# --------------------------------------------------------------------------
# Cases


@dataclasses.dataclass
class Step:
    tool: str  # a key of TOOLS, or "op" for a file operation of the harness
    args: list
    pipe: str = None  # an input whose bytes are piped to standard input; else /dev/null
    stdout: str = None  # None: captured; "full", "null", "closed"; "file:F", "append:F"
    pty: bool = False  # standard error on a terminal
    columns: str = None  # COLUMNS in the environment
    winsize: int = 0  # the terminal's own width, for pty steps


@dataclasses.dataclass
class Case:
    name: str
    steps: list
    inputs: tuple = ()  # names in the inputs folder copied into the case's folder
    prep: tuple = ()  # file operations before the first step
    quick: bool = False
    same_second: bool = False


def orv(*args, **kw):
    return Step("orvalen", [str(a) for a in args], **kw)


def kit(*args, **kw):
    return Step("kit", [str(a) for a in args], **kw)


def op(*args):
    return Step("op", list(args))


def words(text):
    return text.split()


def one(name, command, inputs=(), prep=(), quick=False, same_second=False, **step):
    """A case of one orvalen-kit command, written as its command line."""
    return Case(name, [kit(*words(command), **step)], inputs, prep, quick, same_second)


def adders(cases):
    """add(...) appends Case(...) to cases, k(...) appends one(...)."""
    return (lambda *a, **kw: cases.append(Case(*a, **kw)),
            lambda *a, **kw: cases.append(one(*a, **kw)))


SMALL_REPORT = (
    b"\n\n\nFinal Solution:\nRow 1:    C1   C2   \nRow 2:    C3   C4   \nRow 3:    C5   \n"
    b"\nCost of Final Solution: 52\n\nRunning time of Orvalen: 0 seconds\t1 milliseconds."
)


def hostile_netlists(small):
    r = random.Random(20240101)
    long_line = b"C1 N1 N2 " + b" " * 1500 + b"N3\n"
    return {
        "empty.net": b"",
        "onlywidth.net": b"40\n",
        "width3.net": b"3\nN1 1\nC1 N1 N1\n",
        "widthneg.net": b"-8\nN1 1\nN2 1\nC1 N1 N2\nC2 N2 N1\n",
        "width0.net": b"0\nN1 1\nC1 N1 N1\n",
        "nonets.net": b"12\nC1 N1 N2\nC2 N1 N2\n",
        "nocells.net": b"12\nN1 1\nN2 1\n",
        "gap.net": b"12\nN1 1\nN2 1\nC1 N1 N2\nC2 N2 N1\nC4 N1 N2\nC5 N2 N1\n",
        "gap1.net": b"8\nN1 1\nN2 2\nC1 N1 N2\nC3 N2 N1\nC4 N1 N2\n",
        "repeated.net": b"8\nN1 1\nN2 1\nC1 N1 N2\nC2 N2 N1\nC2 N1 N2\nC1 N2 N2\nC2 N1 N1\n",
        "order.net": b"12\nN2 1\nN1 3\nN3 2\nN3 1\nC1 N1 N2\nC2 N2 N3\nC3 N3 N1\nC4 N1 N2\n",
        "sixnets.net": b"16\nN1 1\nN2 2\nN3 3\nN4 1\nN5 1\nN6 9\nN7 9\n"
        b"C1 N1 N2 N3 N4 N5 N6 N7\nC2 N6\nC3\nC4 N7 N6 N5\n",
        "noweight.net": b"12\nN1\nN2 4\nC1 N1 N2\nC2 N2 N1\nC3 N1 N2\n",
        "huge.net": b"12\nN1 99999999999\nN2 1\nN99999999999 5\n"
        b"C1 N1 N2\nC2 N2 N1\nC3 N1 N99999999999\n",
        "overw.net": b"12\nN1 2147483647\nN2 2147483647\nN3 2147483647\n"
        b"C1 N1 N2\nC2147483647 N1 N2\n",
        "wide.net": b"131072\nN1 1\nN2 1\nC1 N1 N2\nC2 N2 N1\nC3 N1 N2\n",
        "crlf.net": small.replace(b"\n", b"\r\n"),
        "cronly.net": small.replace(b"\n", b"\r"),
        "nul.net": small.replace(b"C3 N1 N3", b"C3 N1\0 N3"),
        "longline.net": small.replace(b"C1 N1 N2\n", long_line),
        "vlongline.net": small + b"# " + b"x" * 70000 + b"\n",
        "tabs.net": small.replace(b" ", b"\t"),
        "atoi.net": b"12x\nN1 2z\nNx 3\nN3 1\nC1 X1 N2junk\nC2 17 N1\nCx N1\nC3 N3 N1\n",
        "lowercase.net": b"12\nn1 1\nN1 1\nN2 1\nc1 N1\nC1 N1 N2\nC2 N2 N1\n",
        "negative.net": b"12\nN1 -3\nN2 5\nN0 4\nN-2 1\nC1 N1 N2\nC2 N2 N1\nC-1 N1 N2\nC3 N0 N2\n",
        "emptynet.net": b"12\nN1 1\nN2 1\nN3 7\nC1 N1 N2\nC2 N2 N1\nC3 N1 N1\n",
        "noeol.net": small.rstrip(b"\n"),
        "bom.net": b"\xef\xbb\xbf" + small,
        "binary.net": bytes(r.randrange(256) for _ in range(3000)),
        "onecell.net": b"4\nN1 1\nC1 N1 N1\n",
    }


def make_designs(root, gen):
    """Designs made by orvalen-designgen.

    Its arguments: FOLDER NAME ROWS SITES FILL SEED [MACROS [SPACING [X0 Y0]]].
    """
    shapes = {
        "dA": "6 60 0.6 3",
        "dB": "10 100 0.7 5 2",
        "dC": "8 80 0.5 9 1 2 10 20",
        "dD": "4 40 1.0 11",
        "dE": "50 400 0.66 7 4",
        "dS": "3 20 0.5 3 1",
        "dF": "130 700 0.66 7 4",  # 11,872 cells
    }
    for name, shape in shapes.items():
        subprocess.run([gen, os.path.join(root, name), name] + shape.split(), check=True)


def hostile_designs(root):
    """Variants of the small design dS, each in a folder of its own."""
    base = os.path.join(root, "dS")
    files = {}
    for ext in words("aux nodes nets wts pl scl"):
        with open(os.path.join(base, "dS." + ext), "rb") as f:
            files[ext] = f.read()

    def variant(name, **changes):
        folder = os.path.join(root, name)
        os.mkdir(folder)
        for ext, text in files.items():
            text = changes.get(ext, text)
            if text is not None:
                with open(os.path.join(folder, "dS." + ext), "wb") as f:
                    f.write(text)

    first_cell = b"\tc0\t6\t16\n"
    variant("hb_header", nodes=files["nodes"].replace(b"UCLA nodes 1.0", b"UCLA nodez 1.0"))
    variant("hb_noheader", nets=files["nets"].replace(b"UCLA nets 1.0\n", b""))
    variant("hb_noscl", scl=None)
    variant("hb_nowts", wts=None, pl=None)
    variant("hb_nonodes", nodes=None)
    variant("hb_auxbad", aux=b"RowPlacement dS.nodes dS.nets\n")
    variant("hb_auxempty", aux=b"")
    variant("hb_auxtwo", aux=files["aux"] + files["aux"])
    first_net = b"NetDegree : 3   n0"
    variant("hb_degree", nets=files["nets"].replace(first_net, b"NetDegree : 5   n0", 1))
    variant("hb_degreebad", nets=files["nets"].replace(first_net, b"NetDegree : x   n0", 1))
    variant("hb_counts", nodes=files["nodes"].replace(b"NumNodes : 26", b"NumNodes : 30"),
            nets=files["nets"].replace(b"NumPins : 61", b"NumPins : 1e9"))
    variant("hb_unknownpin", nets=files["nets"].replace(b"\tc1\tO : -1.5", b"\tzz9\tO : -1.5", 1))
    variant("hb_pindir", nets=files["nets"].replace(b"\tc1\tO : -1.5", b"\tc1\tQ : -1.5", 1))
    variant("hb_dupnode", nodes=files["nodes"].replace(first_cell, first_cell + b"\tc0\t9\t16\n"))
    variant("hb_negwidth", nodes=files["nodes"].replace(first_cell, b"\tc0\t-6\t16\n"))
    variant("hb_nanwidth", nodes=files["nodes"].replace(first_cell, b"\tc0\tnan\t16\n"))
    variant("hb_plunknown", pl=files["pl"] + b"ghost\t1\t2\t: N\n")
    variant("hb_plorient", pl=files["pl"].replace(b"c1\t0\t0\t: N", b"c1\t0\t0\t: Q"))
    variant("hb_plfixed", pl=files["pl"].replace(b"c1\t0\t0\t: N", b"c1\t3\t0\t: N /FIXED"))
    variant("hb_sclbad", scl=files["scl"].replace(b"End\n", b"", 1))
    variant("hb_sclrows", scl=files["scl"].replace(b"NumRows : 3", b"NumRows : 7"))
    variant("hb_crlf", **{e: t.replace(b"\n", b"\r\n") for e, t in files.items()})
    variant("hb_nul", nets=files["nets"].replace(b"n1\n", b"n1\0\n", 1))
    variant("hb_longline", nodes=files["nodes"] + b"#" + b"y" * 70000 + b"\n")
    cell_line = rb"(\tc[0-9]+\t[0-9]+\t16)\n"
    variant("hb_allfixed", nodes=re.sub(cell_line, rb"\1\tterminal\n", files["nodes"]))
    variant("hb_bigweights", wts=re.sub(rb" [0-9]+\n", b" 1e300\n", files["wts"]))
    halves = re.sub(rb" 1\n", b" 2.5\n", files["wts"])
    variant("hb_fracweights", wts=halves.replace(b" 3\n", b" -1e12\n"))
    variant("hb_wtsbad", wts=files["wts"].replace(b"n1 1", b"n1 one"))
    variant("hb_empty", nodes=b"", nets=b"")


def make_inputs(root, before, tree):
    inputs = os.path.join(root, "inputs")
    os.mkdir(inputs)
    netgen = os.path.join(before, TOOLS["netgen"])
    shuffle = os.path.join(before, TOOLS["shuffle"])

    def write(name, data):
        with open(os.path.join(inputs, name), "wb") as f:
            f.write(data)

    # orvalen-netgen CELLS NETS WIDTH SEED
    for name, shape in {
        "n1.net": "1 1 4 1",
        "n7.net": "7 5 12 2",
        "n40.net": "40 40 40 3",
        "n300.net": "300 300 40 4",
        "n2500.net": "2500 2500 400 5",
        "n4000.net": "4000 4000 800 6",
        "n200w.net": "200 600 80 7",
        "n64col.net": "64 20 4 8",
        "n30k.net": "30000 30000 800 9",
        "tall.net": "70000 70000 4 10",  # one column, 70,000 rows
    }.items():
        made = subprocess.run([netgen] + shape.split(), check=True, capture_output=True)
        write(name, made.stdout)
    # orvalen-shuffle NETLIST SEED: the report of a random placement.
    for net, seed in (("n40", 1), ("n300", 2), ("n2500", 3), ("n4000", 4), ("n64col", 5)):
        made = subprocess.run([shuffle, os.path.join(inputs, net + ".net"), str(seed)],
                              check=True, capture_output=True)
        write(net + ".report", made.stdout)

    with open(os.path.join(tree, "examples", "small.net"), "rb") as f:
        small = f.read()
    write("small.net", small)
    for name in ("bbb", "rows240"):
        shutil.copytree(os.path.join(tree, "examples", name), os.path.join(inputs, name))
    for name, data in hostile_netlists(small).items():
        write(name, data)
    os.mkdir(os.path.join(inputs, "adir"))
    make_designs(inputs, os.path.join(before, TOOLS["designgen"]))
    hostile_designs(inputs)

    # Reports of small.net (rows in file order, cost 52) and hostile ones.
    write("small.report", SMALL_REPORT)
    write("small-nofinal.report", SMALL_REPORT.replace(b"Final Solution:\n", b""))
    write("small-junk.report", b"orvalen says hello\nRow 9: C1\n" + SMALL_REPORT)
    write("small-cost.report", SMALL_REPORT.replace(b"Solution: 52", b"Solution: 53"))
    write("small-nocost.report", SMALL_REPORT.replace(b"\nCost of Final Solution: 52\n", b""))
    write("small-missing.report", SMALL_REPORT.replace(b"Row 3:    C5   \n", b""))
    write("small-twice.report", SMALL_REPORT.replace(b"C5   \n", b"C5   C1   \n"))
    wide = SMALL_REPORT.replace(b"C1   C2   \n", b"C1   C2   C5   \n")
    write("small-wide.report", wide.replace(b"Row 3:    C5   \n", b""))
    write("small-unknown.report", SMALL_REPORT.replace(b"C5   \n", b"C9   \n"))
    write("small-tail.report", SMALL_REPORT + b"\nsomething after\n")
    write("small-crlf.report", SMALL_REPORT.replace(b"\n", b"\r\n"))
    write("small-nul.report", SMALL_REPORT.replace(b"C4", b"C\0"))
    write("small-rowskip.report", SMALL_REPORT.replace(b"Row 3:", b"Row 4:"))
    # Maps of the cells alone: NUMBER NAME lines.
    write("small.map", b"1 alpha\n2 beta\n3 gamma\n4 delta\n5 epsilon\n")
    write("small-dup.map", b"1 alpha\n2 beta\n3 alpha\n4 delta\n5 epsilon\n")
    write("small-short.map", b"1 alpha\n2 beta\n")
    write("small-bad.map", b"orvalen-kit map 9\ncell x\n")
    write("small-badcell.map", b"orvalen-kit map 2\ncell 1 alpha 2 2\ncell 2\n")
    # Sweep tables that no sweep wrote.
    header = TABLE_HEADER + b"netlist,netlist_digest,T0,M,Beta,seeds,shard\n"
    write("t-empty.csv", b"")
    write("t-header.csv", header)
    write("t-badheader.csv", b"seed,status,cost\n1,0,5\n")
    tail = b",small.net,0123456789abcdef,65536,10,1.05,1,1/1\n"
    write("t-short.csv", header + b"1,0,52,3375,100,0.001,,small.net,01234\n")
    write("t-quoted.csv", header + b'1,255,,7,0,0.000,"Unable, ""locate"""' + tail)
    write("t-digest.csv", header + b"1,0,52,3375,100,0.001," + tail.replace(b"0123", b"zz23"))
    return inputs


def design_cases():
    cases = []
    add, k = adders(cases)
    # import-bookshelf: examples and generated designs, default and chosen outputs.
    for d, aux, quick in (("bbb", "bbb/bbb.aux", True), ("rows240", "rows240/rows240.aux", True),
                          ("dA", "dA/dA.aux", False), ("dB", "dB/dB.aux", True),
                          ("dC", "dC/dC.aux", False), ("dD", "dD/dD.aux", False),
                          ("dE", "dE/dE.aux", False)):
        add(f"import {d} defaults", [kit("import-bookshelf", aux)], (d,), quick=quick)
        add(f"import {d} -o --map", [kit("import-bookshelf", aux, "-o", "x.net", "--map", "x.map")],
            (d,))
    k("import rows240 --width 40",
      "import-bookshelf rows240/rows240.aux -o r.net --map r.map --width 40", ("rows240",))
    k("import bbb --width=400", "import-bookshelf bbb/bbb.aux --width=400 -o b.net", ("bbb",))
    for w in words("3 abc -4 2147483648 4"):
        add(f"import --width {w}", [kit("import-bookshelf", "dA/dA.aux", "--width", w)], ("dA",))
    files = "--nodes rows240/rows240.nodes --nets rows240/rows240.nets"
    more = "--wts rows240/rows240.wts --pl rows240/rows240.pl --scl rows240/rows240.scl"
    k("import by files", f"import-bookshelf {files} {more} -o r.net --map r.map", ("rows240",),
      quick=True)
    k("import by files, nodes and nets", f"import-bookshelf {files} -o r.net --map r.map",
      ("rows240",))
    k("import by files, default names", f"import-bookshelf {files}", ("rows240",))
    k("import --nodes without --nets", "import-bookshelf --nodes rows240/rows240.nodes",
      ("rows240",))
    k("import aux and --nodes", f"import-bookshelf rows240/rows240.aux {files}", ("rows240",))
    k("import --scl missing", f"import-bookshelf {files} --scl rows240/none.scl", ("rows240",))
    k("import two designs", "import-bookshelf rows240/rows240.aux bbb/bbb.aux", ("rows240", "bbb"))
    add("import no design", [kit("import-bookshelf")])
    add("import missing aux", [kit("import-bookshelf", "none.aux")], quick=True)
    add("import a directory", [kit("import-bookshelf", "adir")], ("adir",))
    add("import a netlist as aux", [kit("import-bookshelf", "small.net")], ("small.net",))
    k("import -o /dev/full", "import-bookshelf dS/dS.aux -o /dev/full --map m.map", ("dS",),
      quick=True)
    k("import --map /dev/full", "import-bookshelf dS/dS.aux -o x.net --map /dev/full", ("dS",))
    k("import -o /dev/null", "import-bookshelf dS/dS.aux -o /dev/null --map m.map", ("dS",))
    k("import -o missing folder", "import-bookshelf dS/dS.aux -o none/x.net --map m.map", ("dS",))
    k("import --map under a file", "import-bookshelf dS/dS.aux -o x.net --map small.net/m.map",
      ("dS", "small.net"))
    k("import -o and --map the same", "import-bookshelf dS/dS.aux -o x.net --map x.net", ("dS",),
      quick=True)
    k("import -o the nodes file", "import-bookshelf dS/dS.aux -o dS/dS.nodes --map m.map", ("dS",))
    add("import -o a hard link of the nets",
        [kit(*words("import-bookshelf dS/dS.aux -o alias --map m.map"))], ("dS",),
        prep=(("hardlink", "dS/dS.nets", "alias"),))
    add("import over a symlink",
        [kit(*words("import-bookshelf dS/dS.aux -o link.net --map m.map"))], ("dS",),
        prep=(("write", "real.net", b"old\n"), ("symlink", "real.net", "link.net")))
    add("import keeps permissions",
        [kit(*words("import-bookshelf dS/dS.aux -o x.net --map m.map"))], ("dS",),
        prep=(("write", "x.net", b"old\n"), ("chmod", "x.net", 0o600)))
    add("import, standard output full", [kit("import-bookshelf", "dS/dS.aux", stdout="full")],
        ("dS",))
    add("import, standard output closed", [kit("import-bookshelf", "dS/dS.aux", stdout="closed")],
        ("dS",))
    k("import -o twice", "import-bookshelf dS/dS.aux -o a.net -o b.net", ("dS",))
    k("import -o without value", "import-bookshelf dS/dS.aux -o", ("dS",))
    for h in words("hb_header hb_noheader hb_noscl hb_nowts hb_nonodes hb_auxbad hb_auxempty "
                   "hb_auxtwo hb_degree hb_degreebad hb_counts hb_unknownpin hb_pindir hb_dupnode "
                   "hb_negwidth hb_nanwidth hb_plunknown hb_plorient hb_plfixed hb_sclbad "
                   "hb_sclrows hb_crlf hb_nul hb_longline hb_allfixed hb_bigweights "
                   "hb_fracweights hb_wtsbad hb_empty"):
        add(f"import {h}",
            [kit("import-bookshelf", f"{h}/dS.aux", "-o", "x.net", "--map", "x.map")], (h,),
            quick=h in ("hb_header", "hb_noscl", "hb_dupnode"))
    k("import hb_header by files",
      "import-bookshelf --nodes hb_header/dS.nodes --nets hb_header/dS.nets", ("hb_header",))

    # The round trip: import, a seeded run, export, evaluate.
    def trip(d, aux, seed, options=(), arguments=(), quick=False):
        steps = [kit("import-bookshelf", aux, "-o", "d.net", "--map", "d.map"),
                 kit("run", "--seed", seed, *options, "d.net", *arguments, stdout="file:d.report"),
                 kit("export-pl", "d.net", "d.report", "--map", "d.map", "-o", "d.pl"),
                 kit("export-pl", "d.net", "d.report", "--map", "d.map"),
                 kit("evaluate", aux, "d.pl"), kit("evaluate", aux, "d.pl", "--json"),
                 kit("evaluate", aux, "d.pl", "--require-legal")]
        add(" ".join(["round trip", d, "seed", str(seed), *options, *arguments]), steps, (d,),
            quick=quick)

    trip("rows240", "rows240/rows240.aux", 1735689600, ("--moves-per-cell", "20"), quick=True)
    trip("rows240", "rows240/rows240.aux", 3)
    trip("rows240", "rows240/rows240.aux", 4,
         ("--moves-per-cell", "200", "--svg", "d.svg", "--trace", "d.csv"))
    trip("dE", "dE/dE.aux", 14, ("--moves-per-cell", "2"))
    trip("bbb", "bbb/bbb.aux", 1735689600, quick=True)
    trip("dA", "dA/dA.aux", 5, ("--moves-per-cell", "5"))
    trip("dB", "dB/dB.aux", 6, ("--moves-per-cell", "3"))
    trip("dC", "dC/dC.aux", 7)
    trip("dD", "dD/dD.aux", 8)
    trip("dE", "dE/dE.aux", 9, arguments=("65536", "20"))
    trip("dF", "dF/dF.aux", 15, ("--moves-per-cell", "1"))
    trip("hb_noscl", "hb_noscl/dS.aux", 10)
    trip("hb_crlf", "hb_crlf/dS.aux", 11)
    trip("hb_plfixed", "hb_plfixed/dS.aux", 12)
    trip("hb_fracweights", "hb_fracweights/dS.aux", 13)

    # export-pl with odd reports and maps, on small.net.
    for rep in words("small small-nofinal small-junk small-cost small-nocost small-missing "
                     "small-twice small-wide small-unknown small-tail small-crlf small-nul "
                     "small-rowskip"):
        add(f"export-pl {rep}",
            [kit("export-pl", "small.net", f"{rep}.report", "--map", "small.map")],
            ("small.net", f"{rep}.report", "small.map"), quick=rep in ("small", "small-cost"))
    for m in words("small-dup small-short small-bad small-badcell"):
        add(f"export-pl map {m}",
            [kit("export-pl", "small.net", "small.report", "--map", f"{m}.map")],
            ("small.net", "small.report", f"{m}.map"))
    base = ("small.net", "small.report", "small.map")
    for label, args in (
        ("no --map", "export-pl small.net small.report"),
        ("map missing", "export-pl small.net small.report --map none.map"),
        ("map a directory", "export-pl small.net small.report --map adir"),
        ("report missing", "export-pl small.net none.report --map small.map"),
        ("netlist missing", "export-pl none.net small.report --map small.map"),
        ("netlist empty", "export-pl empty.net small.report --map small.map"),
        ("netlist with a gap", "export-pl gap.net small.report --map small.map"),
        ("netlist vlongline", "export-pl vlongline.net small.report --map small.map"),
        ("one argument", "export-pl small.net --map small.map"),
        ("three arguments", "export-pl small.net small.report small.map --map small.map"),
        ("-o /dev/full", "export-pl small.net small.report --map small.map -o /dev/full"),
        ("-o missing folder", "export-pl small.net small.report --map small.map -o none/x.pl"),
        ("-o the map", "export-pl small.net small.report --map small.map -o small.map"),
        ("-o the report", "export-pl small.net small.report --map small.map -o small.report"),
        ("-o", "export-pl small.net small.report --map small.map -o x.pl"),
        ("--output=", "export-pl small.net small.report --map small.map --output=x.pl"),
    ):
        add(f"export-pl {label}", [kit(*words(args))],
            base + ("adir", "empty.net", "gap.net", "vlongline.net"))
    k("export-pl standard output full", "export-pl small.net small.report --map small.map", base,
      quick=True, stdout="full")
    k("export-pl -o, standard output full",
      "export-pl small.net small.report --map small.map -o x.pl", base, stdout="full")
    k("export-pl standard output is the map", "export-pl small.net small.report --map small.map",
      base, stdout="append:small.map")
    add("export-pl a full design that has no room",
        [kit(*words("import-bookshelf dD/dD.aux -o d.net --map d.map --width 4")),
         kit("run", "--seed", "2", "d.net", stdout="file:d.report"),
         kit(*words("export-pl d.net d.report --map d.map -o d.pl"))], ("dD",))
    add("export-pl a shuffled design",
        [kit(*words("import-bookshelf dB/dB.aux -o d.net --map d.map")),
         Step("shuffle", ["d.net", "7"], stdout="file:d.report"),
         kit(*words("export-pl d.net d.report --map d.map -o d.pl")),
         kit(*words("evaluate dB/dB.aux d.pl --json"))], ("dB",))
    add("export-pl with another design's map",
        [kit(*words("import-bookshelf dA/dA.aux -o a.net --map a.map")),
         kit(*words("import-bookshelf dB/dB.aux -o b.net --map b.map")),
         kit("run", "--seed", "2", "a.net", stdout="file:a.report"),
         kit(*words("export-pl a.net a.report --map b.map"))], ("dA", "dB"))

    # evaluate on the designs' own placements and odd ones.
    for aux, pl, inputs in (("rows240/rows240.aux", "rows240/rows240.pl", ("rows240",)),
                            ("bbb/bbb.aux", "bbb/bbb.pl", ("bbb",)),
                            ("dB/dB.aux", "dB/dB.pl", ("dB",)), ("dE/dE.aux", "dE/dE.pl", ("dE",)),
                            ("hb_plunknown/dS.aux", "hb_plunknown/dS.pl", ("hb_plunknown",)),
                            ("hb_plorient/dS.aux", "hb_plorient/dS.pl", ("hb_plorient",)),
                            ("hb_header/dS.aux", "dS/dS.pl", ("hb_header", "dS")),
                            ("dS/dS.aux", "hb_plfixed/dS.pl", ("dS", "hb_plfixed")),
                            ("hb_nowts/dS.aux", "dS/dS.pl", ("hb_nowts", "dS")),
                            ("dS/dS.aux", "hb_crlf/dS.pl", ("dS", "hb_crlf")),
                            ("dS/dS.aux", "small.net", ("dS", "small.net")),
                            ("dS/dS.aux", "none.pl", ("dS",)), ("none.aux", "dS/dS.pl", ("dS",))):
        for flags in ((), ("--json",), ("--require-legal",), ("--json", "--require-legal")):
            add(f"evaluate {pl} on {aux} {' '.join(flags)}".rstrip(),
                [kit("evaluate", aux, pl, *flags)], inputs,
                quick=aux.startswith("rows240") and not flags)
    add("evaluate one argument", [kit("evaluate", "dS/dS.aux")], ("dS",))
    add("evaluate three arguments", [kit("evaluate", "dS/dS.aux", "dS/dS.pl", "dS/dS.pl")], ("dS",))
    add("evaluate --json=1", [kit("evaluate", "dS/dS.aux", "dS/dS.pl", "--json=1")], ("dS",))
    add("evaluate standard output full", [kit("evaluate", "dS/dS.aux", "dS/dS.pl", stdout="full")],
        ("dS",))
    add("evaluate --json standard output full",
        [kit("evaluate", "dS/dS.aux", "dS/dS.pl", "--json", stdout="full")], ("dS",))
    add("evaluate a placement with a node twice",
        [kit("evaluate", "dS/dS.aux", "dup.pl", "--json")], ("dS",),
        prep=(("concat", "dup.pl", "dS/dS.pl"), ("append", "dup.pl", b"c1\t4\t0\t: N\n")))
    add("evaluate a placement missing nodes", [kit("evaluate", "dS/dS.aux", "half.pl")], ("dS",),
        prep=(("write", "half.pl", b"UCLA pl 1.0\nc0 0 0 : N\nc1 4 0 : N\n"),))
    return cases


def run_cases():
    cases = []
    add, k = adders(cases)
    # Plain orvalen: what does not depend on the seed.
    add("orvalen no arguments", [orv()], quick=True)
    add("orvalen five arguments", [orv("small.net", 1, 2, 3, 4)], ("small.net",), quick=True)
    add("orvalen infinite T0", [orv("small.net", "1e999")], ("small.net",), quick=True)
    add("orvalen infinite T0 with M", [orv("small.net", "1e999", 5, 2)], ("small.net",))
    add("orvalen infinite T0, missing file", [orv("none.net", "1e999")])
    add("orvalen missing file", [orv("none.net")], quick=True)
    add("orvalen a directory", [orv("adir")], ("adir",))
    add("orvalen /dev/null", [orv("/dev/null")])
    for n in words("empty onlywidth width3 widthneg width0 nonets nocells overw binary"):
        add(f"orvalen {n}.net", [orv(f"{n}.net")], (f"{n}.net",), quick=n in ("empty", "overw"))
    add("orvalen /dev/zero", [orv("/dev/zero")])
    add("orvalen unusable, standard output full", [orv("empty.net", stdout="full")], ("empty.net",))
    # Seeded by the clock: both builds within one second.
    for n in words("small n1 n7 n40 n300 n4000 n30k tall n200w n64col crlf cronly nul longline "
                   "vlongline tabs atoi lowercase negative emptynet noeol bom onecell gap gap1 "
                   "repeated order sixnets noweight huge wide"):
        add(f"orvalen {n}.net", [orv(f"{n}.net")], (f"{n}.net",), same_second=True,
            quick=n in ("small", "gap", "crlf", "n300"))
    for args in ("1000 20 1.1", "12.5abc", "abc", "inf", "nan 3", "100 7.9", "100 1e3", "100 5 abc",
                 "100 5 -1.05", "1.25", "1.26 3", "-1e999", "1 0", "65536 0", "100 -5",
                 "100 -99999999999", "1e-300 4", "0x10 4", "100 +3 +1.5", "100 5 1"):
        add(f"orvalen small.net {args}", [orv("small.net", *args.split())], ("small.net",),
            same_second=True)
    add("orvalen n40.net 100 20 1.2", [orv(*words("n40.net 100 20 1.2"))], ("n40.net",),
        same_second=True)
    add("orvalen from a pipe", [orv("/dev/stdin", pipe="empty.net")], same_second=True)
    add("orvalen from a pipe of small.net", [orv("/dev/stdin", pipe="small.net")], same_second=True)
    add("orvalen standard output full", [orv("small.net", stdout="full")], ("small.net",),
        same_second=True, quick=True)
    add("orvalen standard output closed", [orv("small.net", stdout="closed")], ("small.net",),
        same_second=True)
    add("orvalen gap, standard output full", [orv("gap.net", stdout="full")], ("gap.net",),
        same_second=True)
    add("orvalen standard output appended to its netlist",
        [orv("small.net", stdout="append:small.net")], ("small.net",), same_second=True)

    # run --seed: the same matrix, exactly.
    for n in words("small n1 n7 n40 n300 n4000 n200w n64col crlf cronly nul longline vlongline "
                   "tabs atoi lowercase negative emptynet noeol bom onecell gap gap1 repeated "
                   "order sixnets noweight huge wide empty onlywidth width3 widthneg nonets "
                   "nocells overw binary"):
        add(f"run --seed 1 {n}.net", [kit("run", "--seed", "1", f"{n}.net")], (f"{n}.net",),
            quick=n in ("small", "n40", "gap", "wide", "empty", "overw", "nul"))
    for seed in ("0", "4294967295", "1735689600"):
        add(f"run --seed {seed} n300.net", [kit("run", "--seed", seed, "n300.net", "65536", "30")],
            ("n300.net",))
    for args in ("1000 20 1.1", "12.5abc", "abc", "inf", "nan 3", "100 7.9", "100 1e3", "100 5 abc",
                 "100 5 -1.05", "1.25", "1.26 3", "-1e999", "1 0", "100 -5", "1e999", "1e999 3",
                 "1 2 3 4", "-- -5 3", "100 -99999999999", "0x10 4", "100 5 1"):
        add(f"run --seed 2 small.net {args}",
            [kit("run", "--seed", "2", "small.net", *args.split())], ("small.net",),
            quick=args in ("1e999", "1 2 3 4"))
    for seed_args in ("--seed=5", "--seed 4294967296", "--seed -1", "--seed abc", "--seed ''",
                      "--seed 1 --seed 2", "--seed", "--seed 07", "--seed +7", "--seed 1e3"):
        args = [a if a != "''" else "" for a in seed_args.split()]
        add(f"run {seed_args} small.net", [kit("run", *args, "small.net")], ("small.net",),
            quick=seed_args == "--seed abc")
    add("run no netlist", [kit("run", "--seed", "1")], quick=True)
    add("run nothing", [kit("run")])
    add("run missing netlist", [kit("run", "--seed", "1", "none.net")])
    add("run a directory", [kit("run", "--seed", "1", "adir")], ("adir",))
    add("run unknown option", [kit("run", "--seed", "1", "--fast", "small.net")], ("small.net",),
        quick=True)
    add("run -x", [kit("run", "-x", "small.net")], ("small.net",))
    add("run --help=1", [kit("run", "--help=1")])
    add("run --help with arguments", [kit("run", "--seed", "1", "small.net", "--help")],
        ("small.net",))
    add("run without --seed", [kit("run", "n40.net")], ("n40.net",), same_second=True, quick=True)
    add("run without --seed, arguments", [kit("run", "small.net", "100", "5", "1.2")],
        ("small.net",), same_second=True)
    add("run without --seed, gap", [kit("run", "gap.net")], ("gap.net",), same_second=True)
    add("run from a pipe", [kit("run", "--seed", "3", "/dev/stdin", pipe="small.net")])
    add("run standard output full", [kit("run", "--seed", "3", "small.net", stdout="full")],
        ("small.net",), quick=True)
    add("run standard output closed", [kit("run", "--seed", "3", "small.net", stdout="closed")],
        ("small.net",))
    add("run standard output /dev/null", [kit("run", "--seed", "3", "small.net", stdout="null")],
        ("small.net",))
    add("run standard output appended to its netlist",
        [kit("run", "--seed", "3", "small.net", stdout="append:small.net")], ("small.net",),
        quick=True)
    add("run standard output into a file",
        [kit("run", "--seed", "3", "small.net", stdout="file:r.report")], ("small.net",))

    # run's files.
    w = ("n40.net",)
    k("run --trace --svg --curve", "run --seed 4 --trace t.csv --svg r.svg --curve c.svg n40.net",
      w, quick=True)
    k("run --trace", "run --seed 4 --trace t.csv n300.net 65536 20", ("n300.net",))
    k("run --trace --svg --curve n30k",
      "run --seed 4 --trace t.csv --svg r.svg --curve c.svg n30k.net 65536 20", ("n30k.net",))
    k("run --seed 1 tall", "run --seed 1 --trace t.csv tall.net", ("tall.net",))
    k("run --svg n4000", "run --seed 4 --svg r.svg n4000.net", ("n4000.net",))
    k("run --curve one stage", "run --seed 4 --curve c.svg n40.net 1 50", w)
    k("run --curve no moves", "run --seed 4 --curve c.svg --trace t.csv n40.net 1 0", w)
    k("run --curve negative Beta", "run --seed 4 --curve c.svg --trace t.csv n40.net 100 4 -1.5", w)
    k("run --svg onecell", "run --seed 4 --svg r.svg --curve c.svg onecell.net", ("onecell.net",))
    k("run --svg unusable netlist", "run --seed 4 --svg r.svg empty.net", ("empty.net",),
      quick=True)
    k("run --trace gap", "run --seed 4 --trace t.csv --svg r.svg gap.net", ("gap.net",))
    k("run --trace usage error", "run --seed 4 --trace t.csv n40.net 1e999", w)
    k("run --trace the netlist", "run --seed 4 --trace n40.net n40.net", w, quick=True)
    k("run --svg the trace", "run --seed 4 --trace t.csv --svg t.csv n40.net", w)
    add("run --trace a hard link of the netlist",
        [kit(*words("run --seed 4 --trace alias n40.net"))], w,
        prep=(("hardlink", "n40.net", "alias"),))
    add("run --trace a symlink to the netlist", [kit(*words("run --seed 4 --trace alias n40.net"))],
        w, prep=(("symlink", "n40.net", "alias"),))
    k("run --trace ./n40.net", "run --seed 4 --trace ./n40.net n40.net", w)
    k("run --trace /dev/full", "run --seed 4 --trace /dev/full n40.net", w, quick=True)
    k("run --svg /dev/full", "run --seed 4 --svg /dev/full --trace t.csv n40.net", w)
    k("run --curve /dev/null", "run --seed 4 --curve /dev/null n40.net", w)
    k("run --trace missing folder", "run --seed 4 --trace none/t.csv n40.net", w, quick=True)
    k("run --svg under a file", "run --seed 4 --svg n40.net/r.svg n40.net", w)
    k("run --svg a directory", "run --seed 4 --svg adir n40.net", w + ("adir",))
    add("run --trace over a symlink", [kit(*words("run --seed 4 --trace link.csv n40.net"))], w,
        prep=(("write", "real.csv", b"old\n"), ("symlink", "real.csv", "link.csv")))
    add("run --trace keeps permissions", [kit(*words("run --seed 4 --trace t.csv n40.net"))], w,
        prep=(("write", "t.csv", b"old\n"), ("chmod", "t.csv", 0o640)))
    k("run --trace, standard output full", "run --seed 4 --trace t.csv n40.net", w, stdout="full")
    k("run --trace twice", "run --seed 4 --trace a.csv --trace b.csv n40.net", w)
    k("run --trace without value", "run --seed 4 n40.net --trace", w)
    # Moves per cell.
    for args in ("--moves-per-cell 5 n40.net", "--moves-per-cell 0.5 n40.net",
                 "--moves-per-cell 200 n40.net", "--moves-per-cell 20 n40.net 1000",
                 "--moves-per-cell 20 n40.net 65536 - 1.1", "--moves-per-cell 20 n40.net 65536 10",
                 "--moves-per-cell 20 n40.net 65536 - abc", "--moves-per-cell 0 n40.net",
                 "--moves-per-cell -1 n40.net", "--moves-per-cell abc n40.net",
                 "--moves-per-cell inf n40.net", "--moves-per-cell 1e-9 n40.net",
                 "--moves-per-cell 5 n40.net 1.1", "--moves-per-cell 5 n40.net 1e999",
                 "--moves-per-cell 5 empty.net", "--moves-per-cell 5 gap.net",
                 "--moves-per-cell 3 n4000.net", "--moves-per-cell 10 n40.net 65536 - 1.1 7"):
        inputs = ("n40.net", "empty.net", "gap.net") + (("n4000.net",) if "n4000" in args else ())
        add(f"run --seed 5 {args}", [kit("run", "--seed", "5", *args.split())], inputs,
            quick=args in ("--moves-per-cell 5 n40.net", "--moves-per-cell 20 n40.net 65536 10"))
    k("run --moves-per-cell --svg title", "run --seed 5 --moves-per-cell 4 --svg r.svg n40.net", w)
    # Frames.
    k("run --frames", "run --seed 6 --frames fr --trace t.csv n40.net", w, prep=(("mkdir", "fr"),),
      quick=True)
    k("run --frames --every 5", "run --seed 6 --frames fr --every 5 n40.net", w,
      prep=(("mkdir", "fr"),))
    k("run --frames --every 1000", "run --seed 6 --frames fr --every 1000 n40.net", w,
      prep=(("mkdir", "fr"),))
    k("run --frames one stage", "run --seed 6 --frames fr n40.net 1 5", w, prep=(("mkdir", "fr"),))
    k("run --frames gap", "run --seed 6 --frames fr gap.net", ("gap.net",), prep=(("mkdir", "fr"),))
    k("run --frames unusable", "run --seed 6 --frames fr empty.net", ("empty.net",),
      prep=(("mkdir", "fr"),))
    k("run --frames missing folder", "run --seed 6 --frames fr n40.net", w, quick=True)
    k("run --frames a file", "run --seed 6 --frames n40.net n40.net", w)
    add("run --frames over old frames", [kit(*words("run --seed 6 --frames fr n40.net 100 3"))], w,
        prep=(("mkdir", "fr"), ("write", "fr/frame-0001.txt", b"old\n"),
              ("write", "fr/frames.txt", b"old\n")))
    add("run --frames holding the netlist",
        [kit(*words("run --seed 6 --frames fr fr/frame-0001.txt"))], w,
        prep=(("mkdir", "fr"), ("copy", "n40.net", "fr/frame-0001.txt")))
    k("run --frames, standard output full", "run --seed 6 --frames fr n40.net", w,
      prep=(("mkdir", "fr"),), stdout="full")
    for every in words("0 -1 abc 2147483648"):
        k(f"run --every {every}", f"run --seed 6 --frames fr --every {every} n40.net", w,
          prep=(("mkdir", "fr"),))
    k("run --every without --frames", "run --seed 6 --every 2 n40.net", w)
    # Progress: nothing unless standard error is a terminal.
    k("run --progress, no terminal", "run --seed 7 --progress n40.net", w)
    add("run --progress on a terminal",
        [kit(*words("run --seed 7 --progress n300.net 65536 200"), pty=True, columns="200")],
        ("n300.net",), quick=True)
    k("run --progress on a narrow terminal", "run --seed 7 --progress n300.net 65536 50",
      ("n300.net",), pty=True, columns="30")
    k("run --progress, terminal width", "run --seed 7 --progress n300.net 65536 50", ("n300.net",),
      pty=True, winsize=44)
    k("run --progress, COLUMNS odd", "run --seed 7 --progress n40.net", w, pty=True, columns="x")
    k("run --progress one stage", "run --seed 7 --progress n40.net 1 30", w, pty=True,
      columns="120")
    k("run --progress gap", "run --seed 7 --progress gap.net", ("gap.net",), pty=True,
      columns="120")
    k("run --progress --moves-per-cell", "run --seed 7 --progress --moves-per-cell 50 n40.net", w,
      pty=True, columns="150")
    k("run on a terminal without --progress", "run --seed 7 n40.net", w, pty=True, columns="100")
    return cases


def sweep_cases():
    cases = []
    add, k = adders(cases)
    w = ("n40.net",)
    k("sweep 1-8", "sweep n40.net 65536 10 1.05 --seeds 1-8", w, quick=True)
    k("sweep --jobs 1", "sweep n40.net --seeds 1-6 --jobs 1 --table s.csv", w)
    k("sweep --jobs 3 all files",
      "sweep n40.net 1000 20 1.1 --seeds 5,9,200-210 --jobs 3 "
      "--table s.csv --best b.report --svg b.svg --trace-dir td", w, prep=(("mkdir", "td"),),
      quick=True)
    k("sweep extreme seeds", "sweep n40.net --seeds 0,4294967295 --table s.csv --best b.report", w)
    k("sweep n300", "sweep n300.net 65536 20 --seeds 1-24 --jobs 4 --table s.csv --best b.report",
      ("n300.net",))
    k("sweep n30k", "sweep n30k.net --seeds 1-4 --jobs 4 --table s.csv --best b.report --svg b.svg",
      ("n30k.net",))
    k("sweep n4000",
      "sweep n4000.net --seeds 1-4 --jobs 4 --table s.csv --best b.report --svg b.svg",
      ("n4000.net",))
    k("sweep --moves-per-cell", "sweep n40.net --moves-per-cell 10 --seeds 1-5 --table s.csv", w)
    k("sweep --moves-per-cell with Beta",
      "sweep n40.net 65536 - 1.2 --moves-per-cell 10 --seeds 1-5 --table s.csv", w)
    k("sweep --moves-per-cell with M", "sweep n40.net 65536 10 --moves-per-cell 10 --seeds 1-5", w)
    k("sweep one stage", "sweep n40.net 1 5 --seeds 1-3 --table s.csv --trace-dir td", w,
      prep=(("mkdir", "td"),))
    k("sweep arguments as orvalen reads them",
      "sweep small.net 12.5abc 7.9 abc --seeds 1-3 --table s.csv", ("small.net",))
    k("sweep T0 inf and nan", "sweep small.net inf 3 nan --seeds 1-3 --table s.csv", ("small.net",))
    k("sweep infinite T0", "sweep small.net 1e999 --seeds 1-3 --table s.csv", ("small.net",),
      quick=True)
    k("sweep five arguments", "sweep small.net 1 2 3 4 --seeds 1-3", ("small.net",))
    add("sweep gap fails",
        [kit(*words("sweep gap.net --seeds 1-6 --table s.csv --best b.report --trace-dir td"))],
        ("gap.net",), prep=(("mkdir", "td"),), quick=True)
    k("sweep wide fails", "sweep wide.net --seeds 1-3 --table s.csv", ("wide.net",))
    k("sweep unusable netlist", "sweep empty.net --seeds 1-3 --table s.csv --best b.report",
      ("empty.net",))
    k("sweep overflowing weights", "sweep overw.net --seeds 1-3 --table s.csv", ("overw.net",))
    k("sweep missing netlist", "sweep none.net --seeds 1-3 --table s.csv")
    k("sweep a netlist with commas", "sweep a,b.net --seeds 1-3 --table s.csv",
      prep=(("copy", "gap.net", "a,b.net"),))
    add("sweep a netlist with quotes",
        [kit("sweep", 'a"b.net', "--seeds", "1-2", "--table", "s.csv")],
        prep=(("copy", "small.net", 'a"b.net'),))
    k("sweep vlongline", "sweep vlongline.net --seeds 1-2 --table s.csv", ("vlongline.net",))
    k("sweep nul", "sweep nul.net --seeds 1-2 --table s.csv", ("nul.net",))
    k("sweep order warning once", "sweep order.net --seeds 1-4 --table s.csv", ("order.net",))
    for seeds in ("", "5-1", "1,1", "1-3,2", "abc", "1-2000000", "4294967296", "-1", "1,,2", "1-",
                  "1 2", "3-3", "0"):
        add(f"sweep --seeds '{seeds}'",
            [kit("sweep", "small.net", "--seeds", seeds, "--table", "s.csv")], ("small.net",),
            quick=seeds in ("5-1", ""))
    k("sweep without --seeds", "sweep small.net 100", ("small.net",))
    k("sweep no netlist", "sweep --seeds 1-3")
    for jobs in words("0 1025 abc 1024 -2"):
        k(f"sweep --jobs {jobs}", f"sweep small.net --seeds 1-3 --jobs {jobs}", ("small.net",))
    for shard in words("1/3 2/3 3/3 4/3 0/3 1/0 3/12 a/b 1/1 12/12 2 1/3/4"):
        add(f"sweep --shard {shard}",
            [kit(*words(f"sweep n40.net --seeds 1-12 --shard {shard} --table s.csv"))], w,
            quick=shard == "4/3")
    k("sweep unknown option", "sweep n40.net --seeds 1-3 --fast", w)
    k("sweep --trace-dir missing", "sweep n40.net --seeds 1-3 --trace-dir td", w, quick=True)
    k("sweep --trace-dir a file", "sweep n40.net --seeds 1-3 --trace-dir n40.net", w)
    add("sweep --trace-dir holds the netlist",
        [kit(*words("sweep td/seed-2.csv --seeds 1-3 --trace-dir td"))], (),
        prep=(("mkdir", "td"), ("copy", "n40.net", "td/seed-2.csv")))
    add("sweep --trace-dir where the netlist's name is",
        [kit(*words("sweep seed-2.csv --seeds 1-3 --trace-dir td"))], (),
        prep=(("mkdir", "td"), ("copy", "n40.net", "seed-2.csv")))
    add("sweep trace is the table",
        [kit(*words("sweep n40.net --seeds 1-3 --trace-dir td --table td/seed-2.csv"))], w,
        prep=(("mkdir", "td"),))
    k("sweep --table /dev/full", "sweep n40.net --seeds 1-3 --table /dev/full --best b.report", w,
      quick=True)
    k("sweep --best /dev/full", "sweep n40.net --seeds 1-3 --table s.csv --best /dev/full", w)
    k("sweep --svg /dev/full", "sweep n40.net --seeds 1-3 --table s.csv --svg /dev/full", w)
    k("sweep --table /dev/null", "sweep n40.net --seeds 1-3 --table /dev/null", w)
    k("sweep --best missing folder", "sweep n40.net --seeds 1-3 --table s.csv --best none/b.report",
      w)
    k("sweep --table the netlist", "sweep n40.net --seeds 1-3 --table n40.net", w)
    k("sweep --table and --best the same", "sweep n40.net --seeds 1-3 --table x --best x", w)
    k("sweep --table twice", "sweep n40.net --seeds 1-3 --table x --table y", w)
    k("sweep standard output full", "sweep n40.net --seeds 1-3 --table s.csv", w, quick=True,
      stdout="full")
    k("sweep standard output closed", "sweep n40.net --seeds 1-3 --table s.csv", w, stdout="closed")
    k("sweep standard output is the table", "sweep n40.net --seeds 1-3 --table s.csv", w,
      stdout="file:s.csv")
    k("sweep standard output appended to the netlist", "sweep n40.net --seeds 1-3", w,
      stdout="append:n40.net")
    k("sweep on a terminal", "sweep n300.net 65536 20 --seeds 1-12 --jobs 2 --table s.csv",
      ("n300.net",), quick=True, pty=True, columns="200")
    k("sweep on a narrow terminal", "sweep n300.net 65536 20 --seeds 1-6 --jobs 1", ("n300.net",),
      pty=True, columns="12")
    k("sweep on a terminal, one seed", "sweep n40.net --seeds 3", w, pty=True, winsize=70)
    k("sweep on a terminal, failures", "sweep gap.net --seeds 1-5 --jobs 1", ("gap.net",), pty=True,
      columns="100")
    add("sweep a design",
        [kit(*words("import-bookshelf rows240/rows240.aux -o r.net --map r.map")),
         kit(*words("sweep r.net --moves-per-cell 5 --seeds 1-6 "
                    "--table s.csv --best b.report --svg b.svg")),
         kit(*words("export-pl r.net b.report --map r.map -o b.pl")),
         kit(*words("evaluate rows240/rows240.aux b.pl"))], ("rows240",))

    # sweep-merge: shards made in the case, merged, and odd tables.
    def shards(net, seeds, n, args=(), jobs="2"):
        return [kit("sweep", net, *args, "--seeds", seeds, "--shard", f"{k}/{n}", "--jobs", jobs,
                    "--table", f"sh{k}.csv") for k in range(1, n + 1)]

    def merge(name, command, *edits, net="n40.net", seeds="1-6", n=2, inputs=w, **step):
        # Shards of a sweep, the file operations of edits, then a sweep-merge.
        steps = shards(net, seeds, n) + [op(*e) for e in edits]
        add(name, steps + [kit(*words(command), **step)], inputs)

    add("sweep-merge three shards",
        shards("n40.net", "1-20", 3, ("1000", "20")) +
        [kit(*words("sweep-merge sh1.csv sh2.csv sh3.csv --table m.csv --best m.report")),
         kit(*words("sweep n40.net 1000 20 --seeds 1-20 --table all.csv --best all.report"))],
        w, quick=True)
    merge("sweep-merge in another order", "sweep-merge sh3.csv sh1.csv sh2.csv", seeds="1-9", n=3)
    add("sweep-merge a missing shard",
        shards("n40.net", "1-9", 3) + [kit(*words("sweep-merge sh1.csv sh3.csv --table m.csv"))], w,
        quick=True)
    merge("sweep-merge a table twice", "sweep-merge sh1.csv sh2.csv sh3.csv sh2.csv", seeds="1-9",
          n=3)
    add("sweep-merge one whole table",
        [kit(*words("sweep n40.net --seeds 1-5 --table s.csv")),
         kit(*words("sweep-merge s.csv --table m.csv --best m.report"))], w)
    add("sweep-merge different netlists",
        [kit(*words("sweep n40.net --seeds 1-3 --shard 1/2 --table a.csv")),
         kit(*words("sweep n7.net --seeds 1-3 --shard 2/2 --table b.csv")),
         kit(*words("sweep-merge a.csv b.csv"))], ("n40.net", "n7.net"))
    add("sweep-merge different arguments",
        [kit(*words("sweep n40.net 100 --seeds 1-3 --shard 1/2 --table a.csv")),
         kit(*words("sweep n40.net 200 --seeds 1-3 --shard 2/2 --table b.csv")),
         kit(*words("sweep-merge a.csv b.csv"))], w)
    add("sweep-merge two sweeps of other seeds",
        [kit(*words("sweep n40.net --seeds 1-3 --table a.csv")),
         kit(*words("sweep n40.net --seeds 4-6 --table b.csv")),
         kit(*words("sweep-merge a.csv b.csv --table m.csv"))], w)
    add("sweep-merge --netlist after a move",
        shards("n40.net", "1-6", 2) +
        [op("rename", "n40.net", "moved.net"),
         kit(*words("sweep-merge sh1.csv sh2.csv --best m.report")),
         kit(*words("sweep-merge sh1.csv sh2.csv --best m.report --netlist moved.net"))], w)
    merge("sweep-merge --netlist another netlist",
          "sweep-merge sh1.csv sh2.csv --best m.report --netlist n7.net",
          inputs=("n40.net", "n7.net"))
    merge("sweep-merge --netlist edited", "sweep-merge sh1.csv sh2.csv --best m.report",
          ("append", "n40.net", b"N41 7\n"))
    merge("sweep-merge all failed", "sweep-merge sh1.csv sh2.csv --table m.csv --best m.report",
          net="gap.net", inputs=("gap.net",))
    merge("sweep-merge unusable netlist",
          "sweep-merge sh1.csv sh2.csv --table m.csv --best m.report", net="empty.net",
          seeds="1-4", inputs=("empty.net",))
    merge("sweep-merge a row dropped", "sweep-merge sh1.csv sh2.csv",
          ("sub", "sh2.csv", rb"\n[^\n]*\n$", b"\n"))
    merge("sweep-merge a line added", "sweep-merge sh1.csv sh2.csv",
          ("append", "sh2.csv", b"garbage\n"))
    merge("sweep-merge a digest changed", "sweep-merge sh1.csv sh2.csv",
          ("sub", "sh2.csv", rb",[0-9a-f]{16},", b",0000000000000000,"))
    merge("sweep-merge CRLF table", "sweep-merge sh1.csv sh2.csv",
          ("sub", "sh2.csv", rb"\n", b"\r\n"))
    merge("sweep-merge a cost changed", "sweep-merge sh1.csv sh2.csv --best m.report",
          ("sub", "sh1.csv", rb"(?m)^1,0,[0-9]+,", b"1,0,1,"))
    merge("sweep-merge a status changed", "sweep-merge sh1.csv sh2.csv",
          ("sub", "sh1.csv", rb"(?m)^1,0,", b"1,255,"))
    merge("sweep-merge --table /dev/full", "sweep-merge sh1.csv sh2.csv --table /dev/full")
    merge("sweep-merge --best missing folder", "sweep-merge sh1.csv sh2.csv --best none/b")
    merge("sweep-merge --table is an input", "sweep-merge sh1.csv sh2.csv --table sh1.csv")
    merge("sweep-merge --best the netlist", "sweep-merge sh1.csv sh2.csv --best n40.net")
    merge("sweep-merge standard output full", "sweep-merge sh1.csv sh2.csv --table m.csv",
          stdout="full")
    for t in words("t-empty t-header t-badheader t-short t-quoted t-digest"):
        add(f"sweep-merge {t}", [kit("sweep-merge", f"{t}.csv", "--table", "m.csv")], (f"{t}.csv",),
            quick=t == "t-badheader")
    add("sweep-merge nothing", [kit("sweep-merge")])
    add("sweep-merge missing table", [kit("sweep-merge", "none.csv")])
    add("sweep-merge a directory", [kit("sweep-merge", "adir")], ("adir",))
    add("sweep-merge vlongline", [kit("sweep-merge", "vlongline.net")], ("vlongline.net",))
    add("sweep-merge unknown option", [kit("sweep-merge", "t-header.csv", "--seeds", "1")],
        ("t-header.csv",))
    return cases


def picture_cases():
    cases = []
    add, k = adders(cases)
    s = ("small.net", "small.report", "small.map")
    k("draw small", "draw small.net small.report -o p.svg", s, quick=True)
    for opts in ("--nets 1", "--nets 0", "--nets 2147483647", "--nets 2147483648", "--nets -1",
                 "--nets abc", "--map small.map", "--map small-dup.map", "--colour order",
                 "--color order", "--colour share", "--colour purple",
                 "--colour order --color share", "--title seed_1",
                 "--nets 2 --map small.map --colour order --title x"):
        k(f"draw small {opts}", f"draw small.net small.report -o p.svg {opts}",
          s + ("small-dup.map",))
    add("draw a title to escape",
        [kit(*words("draw small.net small.report -o p.svg --title"), "<a & \"b\"> 'c' \u00e9")], s)
    add("draw an empty title",
        [kit("draw", "small.net", "small.report", "-o", "p.svg", "--title", "")], s)
    for rep in words("small-cost small-missing small-twice small-wide small-junk small-nofinal "
                     "small-tail small-nul"):
        add(f"draw {rep}", [kit("draw", "small.net", f"{rep}.report", "-o", "p.svg")],
            ("small.net", f"{rep}.report"))
    for n in words("n40 n300 n2500 n4000 n64col"):
        add(f"draw {n} shuffled", [kit("draw", f"{n}.net", f"{n}.report", "-o", "p.svg")],
            (f"{n}.net", f"{n}.report"), quick=n == "n2500")
        k(f"draw {n} shuffled --nets 10 --colour order",
          f"draw {n}.net {n}.report -o p.svg --nets 10 --colour order", (f"{n}.net", f"{n}.report"))
    k("draw another netlist's report", "draw n300.net n40.report -o p.svg",
      ("n300.net", "n40.report"))
    add("draw the map of a design",
        [kit(*words("import-bookshelf bbb/bbb.aux -o b.net --map b.map")),
         kit("run", "--seed", "1735689600", "b.net", stdout="file:b.report"),
         kit(*words("draw b.net b.report -o b.svg --nets 40 --map b.map")),
         kit(*words("draw b.net b.report -o o.svg --colour order --title seed_1735689600"))],
        ("bbb",), quick=True)
    add("draw a design's map of another design",
        [kit(*words("import-bookshelf dS/dS.aux -o d.net --map d.map")),
         kit(*words("draw small.net small.report -o p.svg --map d.map"))], s + ("dS",))
    add("draw a frame",
        [kit(*words("run --seed 2 --frames fr --every 4 n40.net")),
         kit(*words("draw n40.net fr/frame-0001.txt -o f1.svg --title stage_1")),
         kit(*words("draw n40.net fr/frame-0004.txt -o f4.svg"))], ("n40.net",),
        prep=(("mkdir", "fr"),))
    for label, args in (("no -o", "draw small.net small.report"),
                        ("-o /dev/full", "draw small.net small.report -o /dev/full"),
                        ("-o missing folder", "draw small.net small.report -o none/p.svg"),
                        ("-o the report", "draw small.net small.report -o small.report"),
                        ("-o the map", "draw small.net small.report -o small.map --map small.map"),
                        ("-o /dev/null", "draw small.net small.report -o /dev/null"),
                        ("one argument", "draw small.net -o p.svg"),
                        ("missing report", "draw small.net none.report -o p.svg"),
                        ("missing netlist", "draw none.net small.report -o p.svg"),
                        ("missing map", "draw small.net small.report -o p.svg --map none"),
                        ("unusable netlist", "draw empty.net small.report -o p.svg"),
                        ("gap netlist", "draw gap.net small.report -o p.svg"),
                        ("vlongline netlist", "draw vlongline.net small.report -o p.svg"),
                        ("--nets twice", "draw small.net small.report -o p.svg --nets 1 --nets 2")):
        add(f"draw {label}", [kit(*words(args))], s + ("empty.net", "gap.net", "vlongline.net"),
            quick=label == "-o /dev/full")
    k("draw, standard output full", "draw small.net small.report -o p.svg", s, stdout="full")
    add("draw over a symlink", [kit(*words("draw small.net small.report -o link.svg"))], s,
        prep=(("write", "real.svg", b"old\n"), ("symlink", "real.svg", "link.svg")))

    # view and animate on a run's frames and trace.
    def watched(net, run_args, inputs, every=None, quick=False, extra=()):
        thinned = ("--every", every) if every else ()
        steps = [kit("run", "--seed", "3", "--trace", "t.csv", "--frames", "fr", *thinned, net,
                     *run_args, stdout="file:r.report")]
        name = " ".join(["view and animate", net, *run_args] + (["every", every] if every else []))
        return Case(name, steps + [
            kit("view", net, "r.report", "--trace", "t.csv", "--frames", "fr", "-o", "p.html"),
            kit("view", net, "r.report", "-o", "plain.html"),
            kit("view", net, "r.report", "--frames", "fr", "-o", "frames.html"),
            kit("view", net, "r.report", "--trace", "t.csv", "-o", "trace.html"),
            kit("animate", net, "fr", "-o", "a.svg"),
            kit("animate", net, "fr", "-o", "a3.svg", "--seconds", "3")] + list(extra),
            inputs, prep=(("mkdir", "fr"),), quick=quick)

    cases.append(watched("n40.net", (), ("n40.net",), quick=True))
    cases.append(watched("n300.net", ("65536", "20"), ("n300.net",), every="5"))
    cases.append(watched("n4000.net", ("1000", "5"), ("n4000.net",), every="3"))
    # Over 400 stages, thinned in the page.
    cases.append(watched("small.net", ("1e40", "1", "1.0"), ("small.net",)))
    cases.append(watched("n40.net", ("1", "10"), ("n40.net",)))  # one stage
    cases.append(watched("n30k.net", (), ("n30k.net",), every="10"))
    cases.append(watched("tall.net", ("100", "5"), ("tall.net",), every="2"))
    add("view and animate a large design",
        [kit(*words("import-bookshelf dF/dF.aux -o f.net --map f.map")),
         kit(*words("run --seed 11 --moves-per-cell 1 --frames fr --every 10 --trace t.csv f.net"),
             stdout="file:f.report"),
         kit(*words("view f.net f.report --map f.map --trace t.csv --frames fr -o p.html")),
         kit(*words("animate f.net fr -o a.svg")),
         kit(*words("draw f.net f.report -o f.svg --map f.map --nets 20"))], ("dF",),
        prep=(("mkdir", "fr"),))
    add("view and animate a design",
        [kit(*words("import-bookshelf rows240/rows240.aux -o r.net --map r.map")),
         kit(*words("run --seed 1735689600 --moves-per-cell 20 --frames fr --every 10 "
                    "--trace t.csv r.net"), stdout="file:r.report"),
         kit(*words("view r.net r.report --map r.map --trace t.csv --frames fr -o p.html")),
         kit(*words("animate r.net fr -o a.svg")),
         kit(*words("draw r.net fr/frame-0001.txt -o s1.svg --map r.map --title stage_1"))],
        ("rows240",), prep=(("mkdir", "fr"),))
    v = ("small.net", "small.report", "small.map")
    fr = (("mkdir", "fr"),)
    for label, args, prep in (
        ("view no -o", "view small.net small.report", ()),
        ("view --map", "view small.net small.report --map small.map -o p.html", ()),
        ("view bad map", "view small.net small.report --map small-dup.map -o p.html", ()),
        ("view bad report", "view small.net small-cost.report -o p.html", ()),
        ("view missing frames", "view small.net small.report --frames fr -o p.html", ()),
        ("view empty frames", "view small.net small.report --frames fr -o p.html", fr),
        ("view bad frames index", "view small.net small.report --frames fr -o p.html",
         fr + (("write", "fr/frames.txt", b"nonsense\n"),)),
        ("view bad trace", "view small.net small.report --trace small.map -o p.html", ()),
        ("view missing trace", "view small.net small.report --trace none.csv -o p.html", ()),
        ("view -o /dev/full", "view small.net small.report -o /dev/full", ()),
        ("view -o missing folder", "view small.net small.report -o none/p.html", ()),
        ("view -o the report", "view small.net small.report -o small.report", ()),
        ("view one argument", "view small.net -o p.html", ()),
        ("animate no -o", "animate small.net fr", fr),
        ("animate missing folder", "animate small.net fr -o a.svg", ()),
        ("animate empty folder", "animate small.net fr -o a.svg", fr),
        ("animate a file", "animate small.net small.report -o a.svg", ()),
        ("animate bad index", "animate small.net fr -o a.svg",
         fr + (("write", "fr/frames.txt", b"orvalen frames\nframe-9.txt\n"),)),
        ("animate one argument", "animate small.net -o a.svg", ()),
    ):
        add(label, [kit(*words(args))], v + ("small-dup.map", "small-cost.report"), prep=prep,
            quick=label in ("view no -o", "animate missing folder"))
    for secs in words("1 600 0 601 abc 2.5 -3"):
        add(f"animate --seconds {secs}",
            [kit(*words("run --seed 2 --frames fr n40.net")),
             kit("animate", "n40.net", "fr", "-o", "a.svg", "--seconds", secs)], ("n40.net",),
            prep=(("mkdir", "fr"),))
    add("animate -o /dev/full",
        [kit(*words("run --seed 2 --frames fr n40.net")),
         kit(*words("animate n40.net fr -o /dev/full"))], ("n40.net",), prep=(("mkdir", "fr"),))
    add("animate the frames of another netlist",
        [kit(*words("run --seed 2 --frames fr n40.net")),
         kit(*words("animate n300.net fr -o a.svg"))], ("n40.net", "n300.net"),
        prep=(("mkdir", "fr"),))
    add("animate -o into the frames",
        [kit(*words("run --seed 2 --frames fr n40.net")),
         kit(*words("animate n40.net fr -o fr/frames.txt"))], ("n40.net",), prep=(("mkdir", "fr"),))
    add("view -o a frame",
        [kit(*words("run --seed 2 --frames fr n40.net"), stdout="file:r.report"),
         kit(*words("view n40.net r.report --frames fr -o fr/frame-0001.txt"))], ("n40.net",),
        prep=(("mkdir", "fr"),))
    add("view a frame edited",
        [kit(*words("run --seed 2 --frames fr n40.net"), stdout="file:r.report"),
         op("sub", "fr/frame-0002.txt", rb"cost [0-9]+", b"cost x"),
         kit(*words("view n40.net r.report --frames fr -o p.html")),
         kit(*words("animate n40.net fr -o a.svg"))], ("n40.net",), prep=(("mkdir", "fr"),))
    k("view, standard output full", "view small.net small.report -o p.html", v, stdout="full")
    return cases


def top_cases():
    cases = []
    add, _ = adders(cases)
    add("kit no arguments", [kit()], quick=True)
    for args in ("--help", "-h", "help", "--version", "frobnicate", "--frobnicate",
                 "--version extra", "--help run", "-v", "''"):
        add(f"kit {args}", [kit(*[a if a != "''" else "" for a in args.split()])],
            quick=args in ("--help", "--version", "frobnicate"))
    add("kit --help, standard output full", [kit("--help", stdout="full")], quick=True)
    add("kit --version, standard output full", [kit("--version", stdout="full")])
    add("kit --help, standard output closed", [kit("--help", stdout="closed")])
    for command in words("import-bookshelf export-pl draw run sweep sweep-merge evaluate view "
                         "animate"):
        add(f"{command} --help", [kit(command, "--help")], quick=True)
        add(f"{command} -h", [kit(command, "-h")])
        add(f"{command} --help, standard output full", [kit(command, "--help", stdout="full")])
        add(f"{command} --bogus", [kit(command, "--bogus")], quick=command == "draw")
        add(f"{command} no arguments", [kit(command)])
        add(f"{command} -- --help", [kit(command, "--", "--help")])
    # The generators share sources with the programs.
    add("netgen", [Step("netgen", ["40", "40", "40", "3"])], quick=True)
    add("netgen wide", [Step("netgen", ["500", "900", "120", "11"])])
    add("netgen bad shape", [Step("netgen", ["0", "40", "40", "3"])])
    add("netgen usage", [Step("netgen", ["40"])])
    add("designgen", [Step("designgen", ["out", "g", "5", "50", "0.6", "4", "2", "1.5", "3", "7"])])
    add("designgen usage", [Step("designgen", ["out", "g", "5"])])
    add("designgen bad fill", [Step("designgen", ["out", "g", "5", "50", "1.5", "4"])])
    add("shuffle", [Step("shuffle", ["n300.net", "9"])], ("n300.net",))
    add("shuffle unusable", [Step("shuffle", ["empty.net", "9"])], ("empty.net",))
    add("shuffle usage", [Step("shuffle", [])])
    return cases


def all_cases():
    cases = top_cases() + run_cases() + sweep_cases() + design_cases() + picture_cases()
    names = set()
    for case in cases:
        assert case.name not in names, case.name
        names.add(case.name)
    return cases


# --------------------------------------------------------------------------
# Running


class Environment:
    """The inputs folder, and the environment variables of every program run."""

    def __init__(self, inputs):
        self.inputs = inputs
        self.env = {"PATH": "/usr/bin:/bin", "LC_ALL": "C", "TZ": "UTC"}


def prepare(case, folder, environment):
    os.makedirs(folder)
    for name in case.inputs:
        source = os.path.join(environment.inputs, name)
        if os.path.isdir(source):
            shutil.copytree(source, os.path.join(folder, name), symlinks=True)
        else:
            shutil.copyfile(source, os.path.join(folder, name))
    for operation in case.prep:
        file_operation(operation, folder, environment)


def file_operation(operation, folder, environment):
    kind, *rest = operation
    at = lambda name: os.path.join(folder, name)
    if kind == "mkdir":
        os.mkdir(at(rest[0]))
    elif kind == "write":
        with open(at(rest[0]), "wb") as f:
            f.write(rest[1])
    elif kind == "append":
        with open(at(rest[0]), "ab") as f:
            f.write(rest[1])
    elif kind == "copy":  # from the inputs folder
        shutil.copyfile(os.path.join(environment.inputs, rest[0]), at(rest[1]))
    elif kind == "concat":
        with open(at(rest[0]), "wb") as f:
            for part in rest[1:]:
                with open(at(part), "rb") as g:
                    f.write(g.read())
    elif kind == "symlink":
        os.symlink(rest[0], at(rest[1]))
    elif kind == "hardlink":
        os.link(at(rest[0]), at(rest[1]))
    elif kind == "chmod":
        os.chmod(at(rest[0]), rest[1])
    elif kind == "rename":
        os.rename(at(rest[0]), at(rest[1]))
    elif kind == "sub":
        with open(at(rest[0]), "rb") as f:
            data = f.read()
        with open(at(rest[0]), "wb") as f:
            f.write(re.sub(rest[1], rest[2], data))
    else:
        raise ValueError(kind)


def read_terminal(master, chunks):
    while True:
        try:
            data = os.read(master, 65536)
        except OSError:  # EIO once the last holder of the other end is gone
            return
        if not data:
            return
        chunks.append(data)


def run_step(build, step, folder, environment):
    """What a step did: (status, stdout, stderr, terminal)."""
    if step.tool == "op":
        file_operation(step.args, folder, environment)
        return None
    executable = os.path.join(build, TOOLS[step.tool])
    name = os.path.basename(executable)
    argv = [name] + step.args
    env = dict(environment.env)
    if step.columns is not None:
        env["COLUMNS"] = step.columns
    stdin_data = None
    if step.pipe is not None:
        with open(os.path.join(environment.inputs, step.pipe), "rb") as f:
            stdin_data = f.read()
    stdin = subprocess.PIPE if stdin_data is not None else subprocess.DEVNULL
    out_file = None
    stdout = subprocess.PIPE
    if step.stdout == "full":
        stdout = out_file = open("/dev/full", "wb")
    elif step.stdout == "null":
        stdout = out_file = open("/dev/null", "wb")
    elif step.stdout == "closed":
        # Under the name the build's own program has, with descriptor 1 closed.
        script = 'exe=$1; name=$2; shift 2; exec -a "$name" "$exe" "$@" >&-'
        argv = ["bash", "-c", script, "bash", executable, name] + step.args
        executable = "/bin/bash"
    elif step.stdout and step.stdout.startswith("file:"):
        stdout = out_file = open(os.path.join(folder, step.stdout[5:]), "wb")
    elif step.stdout and step.stdout.startswith("append:"):
        stdout = out_file = open(os.path.join(folder, step.stdout[7:]), "ab")
    master = slave = None
    stderr = subprocess.PIPE
    if step.pty:
        master, slave = pty.openpty()
        tty.setraw(slave)
        if step.winsize:
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, step.winsize, 0, 0))
        stderr = slave
    try:
        process = subprocess.Popen(argv, executable=executable, cwd=folder, env=env, stdin=stdin,
                                   stdout=stdout, stderr=stderr, start_new_session=True)
        terminal_chunks = []
        reader = None
        if step.pty:
            os.close(slave)
            slave = None
            reader = threading.Thread(target=read_terminal, args=(master, terminal_chunks))
            reader.start()
        try:
            out, err = process.communicate(stdin_data, timeout=STEP_TIMEOUT)
            status = process.returncode
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, 9)
            out, err = process.communicate()
            status = "timeout"
        if reader:
            reader.join()
            err = b"".join(terminal_chunks)
    finally:
        if out_file:
            out_file.close()
        for fd in (master, slave):
            if fd is not None:
                os.close(fd)
    return status, out or b"", err or b"", step.pty


def snapshot(folder):
    """Every entry under the folder: its kind, mode and content."""
    found = {}
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(top, name)
            rel = os.path.relpath(path, folder)
            st = os.lstat(path)
            mode = oct(st.st_mode & 0o7777)
            if os.path.islink(path):
                found[rel] = ("symlink", os.readlink(path))
                if name in dirs:
                    dirs.remove(name)
            elif name in dirs:
                found[rel] = ("folder", mode)
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    found[rel] = ("file", mode, mask(f.read()))
            else:
                found[rel] = ("other", mode)
    return found


def observe(build, case, folder, environment):
    prepare(case, folder, environment)
    steps = []
    for step in case.steps:
        result = run_step(build, step, folder, environment)
        if result is not None:
            status, out, err, terminal = result
            steps.append((status, mask(out), mask(err, terminal)))
    return steps, snapshot(folder)


def excerpt(line, start, limit=50):
    text = repr(line[start : start + limit])[1:]
    return ("..." if start > 0 else "") + text + ("..." if start + limit < len(line) else "")


def first_difference(a, b):
    """Where two outputs first part: the line, and each side from just before the column."""
    la, lb = a.split(b"\n"), b.split(b"\n")
    for i, (x, y) in enumerate(zip(la, lb)):
        if x != y:
            column = next((k for k, (p, q) in enumerate(zip(x, y)) if p != q), min(len(x), len(y)))
            start = max(0, column - 20)
            return f"line {i + 1}: {excerpt(x, start)} vs {excerpt(y, start)}"
    return f"{len(la)} lines vs {len(lb)}"


def differences(case, before, after):
    (steps_a, files_a), (steps_b, files_b) = before, after
    running = [s for s in case.steps if s.tool != "op"]
    for i, ((sa, oa, ea), (sb, ob, eb)) in enumerate(zip(steps_a, steps_b)):
        label = "the command"
        if len(running) > 1:
            label = f"step {i + 1} ({running[i].tool} {' '.join(running[i].args)[:40]})"
        if sa == "timeout" or sb == "timeout":
            return f"{label}: status {sa} vs {sb} (a step may take {STEP_TIMEOUT} s)"
        if sa < 0 or sb < 0:
            # Killed by a signal: a fault even where both builds have it.
            return f"{label}: status {sa} vs {sb} (a negative status is the signal that ended it)"
        if sa != sb:
            return f"{label}: status {sa} vs {sb}"
        if oa != ob:
            return f"{label}: standard output {first_difference(oa, ob)}"
        if ea != eb:
            return f"{label}: standard error {first_difference(ea, eb)}"
    for path in sorted(set(files_a) | set(files_b)):
        fa, fb = files_a.get(path), files_b.get(path)
        if fa == fb:
            continue
        if fa is None or fb is None:
            return f"file {path}: only {'after' if fa is None else 'before'}"
        if fa[0] != fb[0] or fa[0] != "file":
            return f"file {path}: {fa[:2]} vs {fb[:2]}"
        if fa[1] != fb[1]:
            return f"file {path}: mode {fa[1]} vs {fb[1]}"
        return f"file {path}: {first_difference(fa[2], fb[2])}"
    return None


def run_case(index, case, builds, root, environment, keep):
    base = os.path.join(root, "cases", f"{index:03d}")
    work = os.path.join(base, "work")
    tries = SAME_SECOND_TRIES if case.same_second else 1
    in_one_second = False
    for _ in range(tries):
        if case.same_second:
            # Start early in a second, so that both builds fit in it.
            fraction = time.time() % 1.0
            if fraction > 0.5:
                time.sleep(1.0 - fraction + 0.01)
        started = time.time()
        results = []
        for label, build in zip(("before", "after"), builds):
            try:
                results.append(observe(build, case, work, environment))
            except Exception as e:  # the harness's own fault: report it as the case's
                return f"the harness failed: {e!r}"
            finally:
                if keep:
                    kept = os.path.join(base, label)
                    shutil.rmtree(kept, ignore_errors=True)
                    if os.path.exists(work):
                        os.rename(work, kept)
                else:
                    shutil.rmtree(work, ignore_errors=True)
        in_one_second = int(started) == int(time.time())
        if not case.same_second or in_one_second:
            break
    if keep:
        # What each step wrote, masked, beside the folders.
        with open(os.path.join(base, "case.txt"), "w") as f:
            f.write(case.name + "\n")
        for label, (steps, _) in zip(("before", "after"), results):
            for i, (status, out, err) in enumerate(steps, 1):
                for part, data in (("status", str(status).encode() + b"\n"), ("out", out),
                                   ("err", err)):
                    with open(os.path.join(base, f"{label}-step{i}.{part}"), "wb") as f:
                        f.write(data)
    else:
        shutil.rmtree(base, ignore_errors=True)
    difference = differences(case, *results)
    if case.same_second and not in_one_second:
        # The seeds may have differed, so a difference proves nothing, and
        # no difference proves little.
        return f"could not run both builds within one second in {tries} tries" + (
            f"; the last try: {difference}" if difference else "")
    return difference


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("before", nargs="?", help="the build folder before the change")
    parser.add_argument("after", nargs="?", help="the build folder after the change")
    parser.add_argument("--quick", action="store_true", help="run a subset (well under a minute)")
    parser.add_argument("--keep", action="store_true",
                        help="keep every case's folders and say where")
    parser.add_argument("--jobs", type=int, default=4, help="cases at once (default 4)")
    parser.add_argument("--only", metavar="TEXT", help="only the cases whose name holds TEXT")
    parser.add_argument("--list", action="store_true", help="list the cases and exit")
    parser.add_argument("--masks", action="store_true", help="list what is masked and exit")
    options = parser.parse_args()
    if options.masks:
        print("\n".join(MASKS))
        return 0

    cases = all_cases()
    if options.quick:
        cases = [c for c in cases if c.quick]
    if options.only:
        cases = [c for c in cases if options.only in c.name]
    if options.list:
        for case in cases:
            print(case.name)
        return 0
    if not options.before or not options.after:
        parser.error("give the build folders BEFORE and AFTER")
    builds = [os.path.abspath(b) for b in (options.before, options.after)]
    for build in builds:
        for tool in TOOLS.values():
            if not os.access(os.path.join(build, tool), os.X_OK):
                print(f"compare_builds: no executable {tool} in {build}", file=sys.stderr)
                return 2
    tree = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    root = tempfile.mkdtemp(prefix="orvalen-compare-")
    try:
        environment = Environment(make_inputs(root, builds[0], tree))
        failed = 0
        with concurrent.futures.ThreadPoolExecutor(max_workers=options.jobs) as pool:
            futures = [pool.submit(run_case, i, case, builds, root, environment, options.keep)
                       for i, case in enumerate(cases)]
            for case, future in zip(cases, futures):
                difference = future.result()
                if difference:
                    failed += 1
                    print(f"DIFFERS {case.name}: {difference}", flush=True)
        print(f"{len(cases) - failed} passed, {failed} failed")
        if options.keep:
            print(f"cases kept in {root}/cases (NNN/before, NNN/after, numbered as --list shows)",
                  file=sys.stderr)
        return 1 if failed else 0
    finally:
        if not options.keep:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
