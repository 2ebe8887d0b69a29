#!/bin/sh
# The page of `orvalen-kit view` in a headless browser: a run with a fixed
# seed on eight named cells, its page opened with #selftest, and what the page
# wrote into itself held against the report, the map and the frames.
# Usage: view_in_browser.sh ORVALEN-KIT [WIDTH,HEIGHT]: the window, 1200,800
# unless given. Exits 77 (skipped) without chromium.
set -eu
kit=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
window=${2:-1200,800}
. "$(dirname "$0")/headless.sh"
cat > design.net << 'NET'
20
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
printf '1 alpha\n2 beta\n3 gamma\n4 delta\n5 epsilon\n6 zeta\n7 eta\n8 theta\n' > design.map
mkdir frames
"$kit" run --seed 7 --trace trace.csv --frames frames --every 4 design.net 100 > report.txt
"$kit" view design.net report.txt --map design.map --trace trace.csv --frames frames -o page.html

# The first cell of row 1 of a report or frame, and its cost.
first_cell() { sed -n 's/^Row 1: *C\([0-9]*\).*/\1/p' "$1"; }
cost_of() { sed -n 's/^Cost of Final Solution: //p' "$1"; }
name_of() { awk -v n="$1" '$1 == n { print $2 }' design.map; }
# "row R column C" of cell $2 in the report $1.
where() {
  awk -v cell="C$2" '/^Row [0-9]+:/ {
      row = $2; sub(":", "", row)
      for (k = 3; k <= NF; ++k) if ($k == cell) print "row " row " column " (k - 2)
    }' "$1"
}

open_page "page.html#selftest&find=eta" "$window"
selftest_lines

# Eight cells of at least 20 x 20 pixels each on a canvas of about 870 x 760.
pixels=$(sed -n 's/^ok canvas: \([0-9]*\) pixels.*/\1/p' found.txt)
[ -n "$pixels" ] && [ "$pixels" -ge 3200 ] || fail "too few cell pixels: '$pixels'"

cell=$(first_cell report.txt)
grep -qF "ok hover row 1 column 1: cell $cell | node $(name_of "$cell") | row 1, column 1 | nets " \
  found.txt || fail "hover does not show cell $cell"
grep -qxF "ok search eta: cell 7 at $(where report.txt 7)" found.txt ||
  fail "search for eta does not find cell 7 at $(where report.txt 7)"

# Slider position 0 is stage 1, 5 the last stage (21), 7 the report.
last=frames/frame-0021.txt
grep -qxF "ok slider 0: stage 1, cost $(cost_of frames/frame-0001.txt), row 1 column 1 holds cell $(first_cell frames/frame-0001.txt)" \
  found.txt || fail "the slider does not show stage 1"
grep -qxF "ok slider 6: stage 21, cost $(cost_of $last), row 1 column 1 holds cell $(first_cell $last)" \
  found.txt || fail "the slider does not show stage 21"
grep -qxF "ok slider 7: final, cost $(cost_of report.txt), row 1 column 1 holds cell $cell" \
  found.txt || fail "the slider does not come back to the report"
cat found.txt
echo "the view page passed in $($browser --version)"
