#!/bin/sh
# Which cell the page of `orvalen-kit view` finds under the pointer at the
# ends of rows of unequal length, and beyond the lattice on every side: a
# script added to a copy of the page probes each row just inside and just
# outside its first and last slot, by the page's own cellAt and by pointer
# moves a pixel inside and outside the edges, and writes what it found; that is held against the report's rows.
# Usage: view_hit_testing.sh ORVALEN-KIT. Exits 77 (skipped) without chromium.
set -eu
kit=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$(dirname "$0")/headless.sh"
# Eight cells on three columns: rows of 3, 3 and 2 cells at the start.
cat > design.net << 'NET'
12
N1 3
N2 1
N3 2
N4 1
C1 N1 N2
C2 N2 N3
C3 N3 N4
C4 N4 N1
C5 N1 N3
C6 N2 N4
C7 N1 N2 N3
C8 N4 N4
NET
"$kit" run --seed 3 design.net 100 > report.txt
"$kit" view design.net report.txt -o page.html

# The rows of the report as the probes must find them: "R: C C C".
sed -n 's/^Row \([0-9]*\): *\(.*\)$/\1: \2/p' report.txt | sed 's/C//g; s/  */ /g; s/ *$//' > rows.txt
[ "$(wc -l < rows.txt)" -ge 2 ] || fail "the report has fewer than two rows"
awk '{ n = NF - 1; if (NR == 1) { low = n; high = n } if (n < low) low = n; if (n > high) high = n }
     END { exit low < high ? 0 : 1 }' rows.txt || fail "the rows of the report are all as long"

# The probes, after the page's own script. For each row: the cell just
# inside its first and its last slot, and nothing just outside either; then
# nothing above the first row, below the last and right of the widest.
cat > probe.js << 'JS'
(function () {
  var out = document.createElement("pre");
  out.id = "probes";
  document.body.appendChild(out);
  function line(text) { out.textContent += text + "\n"; }
  try {
    var view = window.orvalenView, s = view.state();
    var rows = JSON.parse(document.getElementById("data").textContent).rows;
    var canvas = document.getElementById("canvas"), bounds = canvas.getBoundingClientRect();
    // Nothing there is null; anything else, such as undefined, is a fault.
    var name = function (cell) { return cell === null ? "none" : String(cell); };
    var at = function (x, y) { return view.cellAt(s.offsetX + x * s.scale, s.offsetY + y * s.scale); };
    // A pointer move to (x, y) pixels from the lattice's corner.
    var pointed = function (x, y) {
      canvas.dispatchEvent(new PointerEvent("pointermove", {
        clientX: bounds.left + s.offsetX + x, clientY: bounds.top + s.offsetY + y,
        pointerId: 1, bubbles: true }));
      return view.state().hovered;
    };
    var widest = 0;
    rows.forEach(function (row, r) {
      var n = row.length, y = r + 0.5;
      widest = Math.max(widest, n);
      line("row " + (r + 1) + ": " + [name(at(-0.02, y)), name(at(0.02, y)), name(at(n - 0.02, y)),
           name(at(n + 0.02, y)), name(at(n + 0.98, y))].join(" "));
      // A pixel inside the row's bottom edge, and its first and last slot.
      var bottom = (r + 1) * s.scale - 1;
      line("pointed " + (r + 1) + ": " + [name(pointed(1, bottom)),
           name(pointed(n * s.scale - 1, bottom)), name(pointed(n * s.scale + 1, bottom))].join(" "));
    });
    line("above: " + name(at(0.5, -0.02)));
    line("below: " + name(at(0.5, rows.length + 0.02)));
    line("right: " + name(at(widest + 0.02, 0.5)));
    line("probes done");
  } catch (error) {
    line("error: " + error);
  }
})();
JS
awk 'FNR == NR { probe = probe $0 "\n"; next }
     /<\/body>/ { printf "<script>\n%s</script>\n", probe } { print }' probe.js page.html > probed.html

open_page probed.html 1000,700
sed -n '/<pre id="probes"/,/<\/pre>/p' dom.html | sed 's/<[^>]*>//g; /^$/d' > found.txt
[ -s found.txt ] || fail "the probes wrote nothing"
grep -q '^error' found.txt && fail "a script error"
grep -qx 'probes done' found.txt || fail "the probes did not finish"

# What each row must give: outside, first, last, outside, outside; and by
# pointing: first, last, nothing.
expected=$(awk '{ r = $1; sub(":", "", r)
  printf "row %s: none %s %s none none\n", r, $2, $NF
  printf "pointed %s: %s %s none\n", r, $2, $NF }' rows.txt)
printf '%s\nabove: none\nbelow: none\nright: none\nprobes done\n' "$expected" > expected.txt
diff expected.txt found.txt > diff.txt || fail "the cells found differ from the report's rows:
$(cat diff.txt)"
cat found.txt
echo "the view page finds the cells at the ends of its rows in $($browser --version)"
