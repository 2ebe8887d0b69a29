"""A Bookshelf design to graywolf's standard-cell placer and its placement back.

graywolf's placer (TimberWolfSC) reads NAME.cel (cells with their sizes and
pins, pads), NAME.blk (the rows) and NAME.par (parameters), all in whole
numbers, cells and pins measured from the cell's centre, and writes NAME.pl1:
one line "name left bottom right top orientation row" per cell.

What the conversion changes, each counted in the notes it returns:
- coordinates are scaled to whole numbers, sizes to even ones (the smallest
  factor that does, for graywolf's 32-bit costs), rounded where none does;
- nets keep no weights, and nets of fewer than two pins are left out;
- fixed nodes outside the rows become pads on the side of the core they face,
  at their place along it; graywolf places pads itself around its own core,
  so only their order and their share along a side carry over;
- fixed nodes inside the rows (blocks) have no counterpart: their pins are
  left out of graywolf's nets, and the rows are cut around them;
- graywolf fills its rows with cells, leaving no free space: cells without
  pins (fillers) take the room the design leaves free, so that its rows are
  the design's; its cells' corners are read back in the design's units and
  put on the design's rows by orvalen's legaliser (graywolf's rows come out
  of slightly different lengths, its cells not on the design's sites).
"""

import math
import os
import re

FIXED_MARKS = ("/FIXED", "/FIXED_NI")


def write_whole(path, text):
    """Writes `text` whole or not at all: to a temporary file first, renamed into place."""
    with open(path + ".partial", "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(path + ".partial", path)


def _lines(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line and not line.startswith("UCLA"):
                yield line


def read_design(aux):
    """The nodes, nets, fixed positions and rows of a Bookshelf design."""
    folder = os.path.dirname(aux)
    with open(aux, encoding="utf-8") as f:
        names = f.read().split(":", 1)[1].split()
    files = {os.path.splitext(n)[1][1:]: os.path.join(folder, n) for n in names}
    design = {"nodes": [], "index": {}, "nets": [], "fixed": {}, "rows": [], "texts": []}
    for line in _lines(files["nodes"]):
        words = line.split()
        if words[0] in ("NumNodes", "NumTerminals"):
            continue
        node = {"name": words[0], "w": float(words[1]), "h": float(words[2]),
                "terminal": len(words) > 3 and words[3].startswith("terminal"),
                "overlappable": len(words) > 3 and words[3] == "terminal_NI"}
        design["index"][node["name"]] = len(design["nodes"])
        design["nodes"].append(node)
        design["texts"] += words[1:3]
    net = None
    for line in _lines(files["nets"]):
        words = line.replace(":", " : ").split()
        if words[0] in ("NumNets", "NumPins"):
            continue
        if words[0] == "NetDegree":
            net = []
            design["nets"].append(net)
            continue
        node = design["index"].get(words[0])
        if node is None or net is None:
            continue
        dx = dy = 0.0
        if ":" in words:
            at = words.index(":")
            dx, dy = float(words[at + 1]), float(words[at + 2])
            design["texts"] += words[at + 1:at + 3]
        net.append((node, dx, dy))
    if "pl" in files and os.path.exists(files["pl"]):
        for line in _lines(files["pl"]):
            words = line.split()
            node = design["index"].get(words[0])
            if node is None or len(words) < 3:
                continue
            n = design["nodes"][node]
            if n["terminal"] or words[-1] in FIXED_MARKS:
                n["fixed_ni"] = n["overlappable"] or words[-1] == "/FIXED_NI"
                design["fixed"][node] = (float(words[1]), float(words[2]))
                design["texts"] += words[1:3]
    row = None
    for line in _lines(files["scl"]):
        words = line.replace(":", " : ").split()
        key = words[0].lower()
        if key == "corerow":
            row = {}
        elif key == "coordinate":
            row["y"] = float(words[2])
            design["texts"].append(words[2])
        elif key == "height":
            row["h"] = float(words[2])
        elif key == "sitespacing":
            row["sp"] = float(words[2])
            design["texts"].append(words[2])
        elif key == "subroworigin":
            row["x0"] = float(words[2])
            row["sites"] = int(words[words.index("NumSites") + 2])
            design["texts"].append(words[2])
        elif key == "end" and row is not None:
            row["x1"] = row["x0"] + row["sites"] * row.get("sp", 1.0)
            design["rows"].append(row)
            row = None
    return design


def _scale(design):
    """The smallest factor that makes every number whole and every size even.

    Small, because graywolf keeps its costs in 32 bits; when none of the
    factors does, the largest, and the numbers are rounded.
    """
    values = [float(t) for t in set(design["texts"])]
    sizes = {v for n in design["nodes"] for v in (n["w"], n["h"])}
    whole = lambda v: abs(v - round(v)) < 1e-6
    for s in (1, 2, 4, 8, 10, 16, 20, 40, 50, 100, 200, 1000, 2000):
        if all(whole(v * s) for v in values) and all(whole(v * s / 2) for v in sizes):
            return s, False
    return 2000, True


def _core(design):
    rows = design["rows"]
    return (min(r["x0"] for r in rows), min(r["y"] for r in rows),
            max(r["x1"] for r in rows), max(r["y"] + r["h"] for r in rows))


def write_graywolf(design, folder, name, seed=1):
    """NAME.cel, NAME.blk and NAME.par in `folder`; the notes and what reading back needs."""
    s, rounded_scale = _scale(design)
    big = lambda v: int(round(v * s))
    xl, yl, xh, yh = _core(design)
    nodes = design["nodes"]
    movable = [i for i, n in enumerate(nodes) if i not in design["fixed"] and not n["terminal"]]
    inside = set()
    pads = {}
    for i, (x, y) in design["fixed"].items():
        n = nodes[i]
        if x < xh and x + n["w"] > xl and y < yh and y + n["h"] > yl:
            inside.add(i)
            continue
        cx, cy = x + n["w"] / 2, y + n["h"] / 2
        out = {"B": yl - cy, "T": cy - yh, "L": xl - cx, "R": cx - xh}
        side = max(out, key=out.get)
        along = (cx - xl) / (xh - xl) if side in "BT" else (cy - yl) / (yh - yl)
        pads[i] = (side, min(1.0, max(0.0, along)))
    pins = {}
    dropped_block_pins = 0
    nets_kept = 0
    for k, net in enumerate(design["nets"]):
        kept = [p for p in net if p[0] not in inside]
        dropped_block_pins += len(net) - len(kept)
        if len({p[0] for p in kept}) < 2:
            continue
        nets_kept += 1
        for node, dx, dy in kept:
            pins.setdefault(node, []).append((f"n{k}", big(dx), big(dy)))
    rounded_pins = sum(1 for net in design["nets"] for _, dx, dy in net
                       if abs(dx * s - round(dx * s)) > 1e-6 or abs(dy * s - round(dy * s)) > 1e-6)
    cel = []
    for c, i in enumerate(movable, start=1):
        n = nodes[i]
        w, h = big(n["w"]) // 2, big(n["h"]) // 2
        cel.append(f"cell {c} c{i}\nleft {-w} right {w} bottom {-h} top {h}")
        for p, (signal, dx, dy) in enumerate(pins.get(i, [])):
            cel.append(f"pin name p{p} signal {signal} layer 1 {dx} {dy}")
    pads_cel = []
    pad_count = 0
    for i, (side, along) in sorted(pads.items(), key=lambda kv: (kv[1], kv[0])):
        if i not in pins:
            continue
        pad_count += 1
        n = nodes[i]
        w, h = max(1, big(n["w"]) // 2), max(1, big(n["h"]) // 2)
        pads_cel.append(f"pad {pad_count} name t{i}\ncorners 4 {-w} {-h} {-w} {h} {w} {h} {w} {-h}\n"
                   f"restrict side {side}\nsidespace {along:.4f}")
        for p, (signal, dx, dy) in enumerate(pins[i]):
            pads_cel.append(f"pin name p{p} signal {signal} layer 1 {dx} {dy}")
    # One row of graywolf's for each level of the design's rows, cut where
    # the design's sub-rows leave gaps or blocks stand.
    levels = sorted({(r["y"], r["h"]) for r in design["rows"]})
    blk = [f"rows {len(levels)}"]
    room = 0.0
    for y, h in levels:
        spans = sorted((r["x0"], r["x1"]) for r in design["rows"] if r["y"] == y)
        gaps = [(a[1], b[0]) for a, b in zip(spans, spans[1:]) if b[0] > a[1]]
        for i in inside:
            bx, by = design["fixed"][i]
            n = nodes[i]
            if not n.get("fixed_ni") and by < y + h and by + n["h"] > y:
                gaps.append((max(bx, spans[0][0]), min(bx + n["w"], spans[-1][1])))
        line = f"row {big(spans[0][0])} {big(y)} {big(spans[-1][1])} {big(y + h)}"
        merged = []
        for a, b in sorted(g for g in gaps if g[1] > g[0]):
            if merged and a <= merged[-1][1]:
                merged[-1][1] = max(merged[-1][1], b)
            else:
                merged.append([a, b])
        for a, b in merged:
            line += f" except {big(a)} {big(b)}"
            room -= b - a
        room += spans[-1][1] - spans[0][0]
        blk.append(line)
    # graywolf fills its rows with the cells, leaving no free space: cells
    # without pins take up the room the design's rows leave, in pieces of
    # about two cells' width, so that its rows are the design's.
    room -= sum(nodes[i]["w"] for i in movable)
    site = min(r.get("sp", 1.0) for r in design["rows"])
    piece = max(site, round(2 * sum(nodes[i]["w"] for i in movable) / max(1, len(movable)) / site) * site)
    fillers = 0
    height = levels[0][1] if levels else 1
    while room >= site - 1e-9:
        w = min(piece, math.floor(room / site + 1e-9) * site)
        room -= w
        fillers += 1
        cel.append(f"cell {len(movable) + fillers} f{fillers}\n"
                   f"left {-(big(w) // 2)} right {big(w) // 2} bottom {-(big(height) // 2)} "
                   f"top {big(height) // 2}")
    par = "\n".join([
        "RULES", "    width metal1 1", "    width metal2 1", "    spacing metal1 metal1 1",
        "    spacing metal2 metal2 1", "    layer metal1 0.1 0.1 horizontal",
        "    layer metal2 0.1 0.1 vertical", "ENDRULES", "",
        # No feed-throughs (they are for routing), no space between rows.
        f"TWSC*feedThruWidth : {big(site)} layer 1", "TWSC*ignore_feeds : true",
        "TWSC*rowSep : 0.0 0", f"TWSC*random.seed : {seed}",
        "TWSC*vertical_wire_weight : 1.0", "TWSC*vertical_path_weight : 1.0", ""])
    cel += pads_cel
    for ext, text in (("cel", "\n".join(cel) + "\n"), ("scel", "\n".join(cel) + "\n"), ("blk", "\n".join(blk) + "\n"),
                      ("par", par)):
        write_whole(os.path.join(folder, f"{name}.{ext}"), text)
    notes = {
        "scale": s, "cells": len(movable), "pads": pad_count, "nets": nets_kept,
        "nets left out (fewer than two pins)": len(design["nets"]) - nets_kept,
        "pins on blocks left out": dropped_block_pins, "blocks inside the rows": len(inside),
        "pin offsets rounded": rounded_pins, "filler cells": fillers, "coordinates rounded": int(rounded_scale),
    }
    return notes


def read_graywolf(design, folder, name, rough_pl):
    """Writes `rough_pl`: the cells where graywolf put them, in the design's units.

    Returns whether graywolf's own coordinates were already site-aligned in
    the design's frame (they are not, in general: its core is its own).
    """
    s, _ = _scale(design)
    placed = {}
    with open(os.path.join(folder, f"{name}.pl1"), encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if len(words) >= 7 and re.fullmatch(r"c\d+", words[0]):
                placed[int(words[0][1:])] = [int(w) for w in words[1:5]] + [int(words[6])]
    levels = sorted({r["y"] for r in design["rows"]})
    aligned = True
    lines = ["UCLA pl 1.0", "# graywolf's placement, mapped onto the design's core", ""]
    for i, n in enumerate(design["nodes"]):
        if i in design["fixed"]:
            x, y = design["fixed"][i]
            lines.append(f"{n['name']} {x!r} {y!r} : N /FIXED")
            continue
        if i not in placed:
            continue
        left, bottom, right, top, row = placed[i]
        y = levels[min(len(levels) - 1, max(0, row - 1))]
        x = left / s
        own = x
        aligned = aligned and any(
            r["x0"] <= own and own + n["w"] <= r["x1"] and
            abs((own - r["x0"]) / r["sp"] - round((own - r["x0"]) / r["sp"])) < 1e-9
            for r in design["rows"] if abs(r["y"] - bottom / s) < 1e-9)
        lines.append(f"{n['name']} {x!r} {y!r} : N")
    write_whole(rough_pl, "\n".join(lines) + "\n")
    return aligned, len(placed)
