#!/usr/bin/env python3
"""What a router made of a placed DEF, read from the routed DEF itself.

    routed_def.py PLACED.def ROUTED.def [--log ROUTER.log] [--json]

Checks that every net of the placed DEF with two pins or more stands in the
routed DEF with the same pins and with wiring (+ ROUTED), and, given the
router's log, that its last "Final:" line says "No failed routes!" (the
router says so even when it could not read the DEF, hence the check of the
DEF too). Counts the wiring of NETS and SPECIALNETS: the wire length, each
segment's length between consecutive points ("*" repeating the coordinate
before), and the vias, each via name on a path. Prints one line of
figures (or a JSON object) and exits 1, naming the first nets at fault,
when a net is missing or unwired or the log tells of failed routes.
"""

import json
import sys

WIRING = ("ROUTED", "FIXED", "COVER")


def statements(path, sections):
    """(section, words) of each statement inside the named sections."""
    section = None
    words = []
    ending = False  # the name after END is the section's own
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0]
            for w in line.replace(";", " ; ").split():
                if ending:
                    ending = False
                elif section is None:
                    if w in sections:
                        section = w
                        words = []
                elif w == "END" and not words:
                    section = None
                    ending = True
                elif w == ";":
                    if words and words[0] == "-":
                        yield section, words
                    words = []
                else:
                    words.append(w)


def read_nets(path):
    """{name: (pins, wired, length, vias)}, lengths in the DEF's units."""
    nets = {}
    for section, words in statements(path, ("NETS", "SPECIALNETS")):
        name = words[1]
        pins = set()
        length = 0
        vias = 0
        wired = False
        i = 2
        while i < len(words):
            w = words[i]
            if w == "(" and i + 3 < len(words) and words[i + 3] == ")" and not wired:
                pins.add((words[i + 1], words[i + 2]))
                i += 4
                continue
            if (w == "+" and i + 1 < len(words) and words[i + 1] in WIRING) or (
                    w == "NEW" and wired):
                wired = True
                i += 3 if w == "+" else 2  # past the keyword and the layer
                if section == "SPECIALNETS" and i < len(words) and words[i].isdigit():
                    i += 1  # a special wire's width
                last = None
                while i < len(words) and words[i] not in ("NEW", "+"):
                    if words[i] == "(":
                        end = words.index(")", i)
                        x, y = words[i + 1], words[i + 2]
                        x = last[0] if x == "*" else int(x)
                        y = last[1] if y == "*" else int(y)
                        if last is not None:
                            length += abs(x - last[0]) + abs(y - last[1])
                        last = (x, y)
                        i = end + 1
                    else:
                        vias += 1
                        i += 1
                continue
            i += 1
        if name in nets and section == "SPECIALNETS":
            old = nets[name]
            nets[name] = (old[0], old[1] or wired, old[2] + length, old[3] + vias)
        else:
            nets[name] = (pins, wired, length, vias)
    return nets


def units_of(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            words = line.split()
            if words[:3] == ["UNITS", "DISTANCE", "MICRONS"]:
                return int(words[3])
    return 1000


def last_final_line(log):
    final = None
    with open(log, encoding="utf-8", errors="replace") as f:
        for line in f:
            if line.startswith("Final:"):
                final = line.strip()
    return final


def main(argv):
    args = [a for a in argv if not a.startswith("--")]
    as_json = "--json" in argv
    log = None
    if "--log" in argv:
        log = argv[argv.index("--log") + 1]
        args.remove(log)
    if len(args) != 2:
        sys.exit(__doc__)
    for path in args:
        try:
            open(path, encoding="utf-8").close()
        except OSError as error:
            print(f"cannot read {path}: {error.strerror}", file=sys.stderr)
            return 1
    placed = read_nets(args[0])
    routed = read_nets(args[1])
    units = units_of(args[1])
    faults = []
    for name, (pins, _, _, _) in placed.items():
        if len(pins) < 2:
            continue
        if name not in routed:
            faults.append(f"net {name} is missing from the routed DEF")
        elif routed[name][0] != pins:
            faults.append(f"net {name} has other pins in the routed DEF")
        elif not routed[name][1]:
            faults.append(f"net {name} is not wired")
    final = last_final_line(log) if log else None
    if log and final != "Final: No failed routes!":
        faults.append(f"the router's log ends with {final!r}" if final
                      else "the router's log has no Final: line")
    figures = {
        "nets": sum(1 for p in placed.values() if len(p[0]) >= 2),
        "wired": sum(1 for n, p in placed.items()
                     if len(p[0]) >= 2 and n in routed and routed[n][1]),
        "wire_length_um": sum(n[2] for n in routed.values()) / units,
        "vias": sum(n[3] for n in routed.values()),
        "final": final,
        "faults": len(faults),
    }
    if as_json:
        print(json.dumps(figures))
    else:
        print(f"nets {figures['nets']}, wired {figures['wired']}, "
              f"wire length {figures['wire_length_um']:.1f} um, vias {figures['vias']}"
              + (f", {final}" if final else ""))
    for fault in faults[:5]:
        print(fault, file=sys.stderr)
    if len(faults) > 5:
        print(f"and {len(faults) - 5} more", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
