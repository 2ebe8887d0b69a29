#!/usr/bin/env python3
"""A floorplan DEF with its LEF to a Bookshelf design, and a Bookshelf
placement back into the DEF, for placers that read Bookshelf (graywolf
through graywolf_bookshelf.py, orvalen-kit place DESIGN.aux).

    def_bookshelf.py to-bookshelf FLOORPLAN.def CELLS.lef FOLDER/NAME
    def_bookshelf.py to-def FLOORPLAN.def NAME.pl PLACED.def

Reads the subset of DEF that `orvalen-kit floorplan` writes (UNITS, DIEAREA,
ROW, COMPONENTS, PINS with PLACED, NETS of ( component pin ) and ( PIN name )
pairs) and, of the LEF, the database units, the macros' sizes and the
centres of their pins' shapes. Lengths go to Bookshelf in database units.
Components become movable nodes, the design's pins fixed terminals of one
unit square where they stand; a pin's offset is its shapes' centre from its
cell's centre as the cell stands upright (N). Back in DEF, each component is
PLACED at the lower left corner the .pl gives, with its row's orientation.
"""

import os
import re
import sys


def tokens(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0]
            yield from line.replace(";", " ; ").split()


def read_lef(path):
    """{macro: (width, height, {pin: (x, y)})} in database units."""
    units = 1000.0
    macros = {}
    words = list(tokens(path))
    i = 0
    while i < len(words):
        w = words[i]
        if w == "DATABASE" and words[i + 1] == "MICRONS":
            units = float(words[i + 2])
        if w == "MACRO":
            name = words[i + 1]
            size = (0.0, 0.0)
            pins = {}
            i += 2
            while not (words[i] == "END" and words[i + 1] == name):
                if words[i] == "SIZE":
                    size = (float(words[i + 1]), float(words[i + 3]))
                if words[i] == "PIN":
                    pin = words[i + 1]
                    rects = []
                    i += 2
                    while not (words[i] == "END" and words[i + 1] == pin):
                        if words[i] == "RECT":
                            rects.append([float(v) for v in words[i + 1:i + 5]])
                        i += 1
                    if rects:
                        x0 = min(r[0] for r in rects)
                        y0 = min(r[1] for r in rects)
                        x1 = max(r[2] for r in rects)
                        y1 = max(r[3] for r in rects)
                        pins[pin] = ((x0 + x1) / 2, (y0 + y1) / 2)
                    else:
                        pins[pin] = (size[0] / 2, size[1] / 2)
                i += 1
            macros[name] = (size, pins)
        i += 1
    return {name: (round(size[0] * units), round(size[1] * units),
                   {p: (xy[0] * units, xy[1] * units) for p, xy in pins.items()})
            for name, (size, pins) in macros.items()}


def read_def(path):
    """The parts of a floorplan DEF the conversion needs."""
    design = {"rows": [], "components": [], "pins": {}, "nets": []}
    statement = []
    section = None
    for w in tokens(path):
        if w != ";":
            statement.append(w)
            continue
        s = statement
        statement = []
        while len(s) >= 2 and s[0] == "END" and s[1] != "DESIGN":
            section = None
            s = s[2:]
        if not s:
            continue
        if s[0] in ("COMPONENTS", "PINS", "NETS"):
            section = s[0]
        elif s[0] == "DIEAREA":
            design["die"] = [int(s[2]), int(s[3]), int(s[6]), int(s[7])]
        elif s[0] == "ROW":
            design["rows"].append({"x": int(s[3]), "y": int(s[4]), "orient": s[5],
                                   "count": int(s[7]), "step": int(s[11])})
        elif section == "COMPONENTS" and s[0] == "-":
            design["components"].append((s[1], s[2]))
        elif section == "PINS" and s[0] == "-":
            at = s.index("PLACED")
            design["pins"][s[1]] = (int(s[at + 2]), int(s[at + 3]))
        elif section == "NETS" and s[0] == "-":
            pins = []
            for k in range(2, len(s) - 3):
                if s[k] == "(" and s[k + 3] == ")":
                    pins.append((s[k + 1], s[k + 2]))
            design["nets"].append((s[1], pins))
    return design


def write(path, text):
    with open(path + ".partial", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".partial", path)


def to_bookshelf(def_path, lef_path, stem):
    macros = read_lef(lef_path)
    design = read_def(def_path)
    name = os.path.basename(stem)
    cells = {c: macros[m] for c, m in design["components"]}
    height = macros[design["components"][0][1]][1]  # the rows are one cell tall
    nodes = ["UCLA nodes 1.0", f"NumNodes : {len(cells) + len(design['pins'])}",
             f"NumTerminals : {len(design['pins'])}"]
    nodes += [f" {c} {w} {h}" for c, (w, h, _) in cells.items()]
    nodes += [f" PIN:{p} 1 1 terminal" for p in design["pins"]]
    nets = ["UCLA nets 1.0", f"NumNets : {len(design['nets'])}",
            f"NumPins : {sum(len(p) for _, p in design['nets'])}"]
    for net, pins in design["nets"]:
        nets.append(f"NetDegree : {len(pins)} {net}")
        for comp, pin in pins:
            if comp == "PIN":
                nets.append(f" PIN:{pin} B : 0 0")
                continue
            w, h, offsets = cells[comp]
            x, y = offsets.get(pin, (w / 2, h / 2))
            nets.append(f" {comp} B : {x - w / 2:g} {y - h / 2:g}")
    pl = ["UCLA pl 1.0"]
    pl += [f" {c} 0 0 : N" for c in cells]
    pl += [f" PIN:{p} {x} {y} : N /FIXED" for p, (x, y) in design["pins"].items()]
    scl = ["UCLA scl 1.0", f"NumRows : {len(design['rows'])}"]
    for row in design["rows"]:
        scl += ["CoreRow Horizontal", f" Coordinate : {row['y']}", f" Height : {height}",
                f" Sitewidth : {row['step']}", f" Sitespacing : {row['step']}",
                " Siteorient : 1", " Sitesymmetry : 1",
                f" SubrowOrigin : {row['x']} NumSites : {row['count']}", "End"]
    for ext, lines in (("nodes", nodes), ("nets", nets), ("pl", pl), ("scl", scl)):
        write(f"{stem}.{ext}", "\n".join(lines) + "\n")
    write(f"{stem}.aux", f"RowBasedPlacement : {name}.nodes {name}.nets {name}.pl {name}.scl\n")


def to_def(def_path, pl_path, out_path):
    design = read_def(def_path)
    orient = {row["y"]: row["orient"] for row in design["rows"]}
    where = {}
    with open(pl_path, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if len(words) >= 3 and not words[0].startswith(("UCLA", "#")):
                where[words[0]] = (round(float(words[1])), round(float(words[2])))
    out = []
    with open(def_path, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"- (\S+) (\S+) \+ UNPLACED ;", line)
            if m:
                x, y = where[m.group(1)]
                line = (f"- {m.group(1)} {m.group(2)} + PLACED ( {x} {y} ) "
                        f"{orient.get(y, 'N')} ;\n")
            out.append(line)
    write(out_path, "".join(out))


if __name__ == "__main__":
    if len(sys.argv) == 5 and sys.argv[1] == "to-bookshelf":
        to_bookshelf(*sys.argv[2:])
    elif len(sys.argv) == 5 and sys.argv[1] == "to-def":
        to_def(*sys.argv[2:])
    else:
        sys.exit(__doc__)
