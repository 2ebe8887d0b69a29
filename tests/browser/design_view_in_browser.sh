#!/bin/sh
# The page `orvalen-kit view` writes of a Bookshelf design's placement, in a
# headless browser: a placement of seven nodes on two rows, four of them
# illegal in three ways and one placed nowhere, its page opened with
# #selftest, and what the page wrote into itself held against the design's
# files and what they make by hand.
# Usage: design_view_in_browser.sh ORVALEN-KIT. Exits 77 (skipped) without
# chromium.
set -eu
kit=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
. "$(dirname "$0")/headless.sh"

# Two rows of 30 sites, 10 high; a fixed block across both and a pad at the
# right edge. m2 overlaps m1 over its centre, m3 stands 2 above row 2, m4 is
# half a site off and has two pins on n3, m45 is left out of the placement.
echo "RowBasedPlacement : d.nodes d.nets d.pl d.scl" > d.aux
cat > d.nodes << 'NODES'
UCLA nodes 1.0
NumNodes : 7
NumTerminals : 2
 m1 4 10
 m2 3 10
 m3 5 10
 m45 2 10
 m4 2 10
 blk 6 20 terminal
 p 1 1 terminal
NODES
cat > d.nets << 'NETS'
UCLA nets 1.0
NumNets : 3
NumPins : 9
NetDegree : 3 n1
 m1 B
 m2 B
 p B
NetDegree : 2 n2
 m2 B
 m3 B
NetDegree : 4 n3
 m3 B
 m4 B : -0.5 0
 m4 B : 0.5 0
 blk B
NETS
printf 'UCLA pl 1.0\n m1 0 0\n m2 0 0\n m3 0 0\n m45 0 0\n m4 0 0\n blk 22 0 /FIXED\n' > d.pl
printf ' p 30 10 /FIXED\n' >> d.pl
printf 'UCLA scl 1.0\nNumRows : 2\n' > d.scl
for y in 0 10; do
  printf 'CoreRow Horizontal\n Coordinate : %s\n Height : 10\n Sitewidth : 1\n Sitespacing : 1\n' \
    "$y" >> d.scl
  printf ' Siteorient : 1\n Sitesymmetry : 1\n SubrowOrigin : 0 NumSites : 30\nEnd\n' >> d.scl
done
cat > placed.pl << 'PL'
UCLA pl 1.0
 m1 0 0 : N
 m2 1 0 : N
 m3 10 12 : N
 m4 15.5 0 : N
 blk 22 0 : N /FIXED
 p 30 10 : N /FIXED
PL
"$kit" view d.aux placed.pl -o page.html

# m4 found by its name though m45, before it, holds it; m3 by its name in
# another case; m45 where it is not.
open_page "page.html#selftest&find=m4&find=M3&find=m45" 1200,800
selftest_lines

# Pins at the centres: m1 (2,5), m2 (2.5,5), m3 (12.5,17), m4 (16,5) and
# (17,5), blk (25,10), p (30.5,10.5). n1 28.5 + 5.5 = 34, split between m1
# and m2; n2 10 + 12 = 22 between m2 and m3; n3 12.5 + 12 = 24.5 between m3
# and m4: 80.5 in all, m1 17, m2 28, m3 23.25, m4 12.25. m2, drawn after
# m1, covers m1's centre and edge, so there the pointer finds m2, and m2 is
# the first node pointed at.
expect() { grep -qxF "$1" found.txt || fail "the page does not show: $1"; }
expect "ok hover m2: node m2 | size 3 x 10 | at 1, 0 | wire share 28 | fault: overlapping pairs | nets n1, n2"
expect "ok search m4: node m4 | size 2 x 10 | at 15.5, 0 | wire share 12.25 | fault: between sites | nets n3"
expect "ok search M3: node m3 | size 5 x 10 | at 10, 12 | wire share 23.25 | fault: off every row | nets n2, n3"
expect "ok search m45: node m45 | size 2 x 10 | placed nowhere | wire share 0 | fault: not placed | nets "
expect "ok nodeAt: 6 nodes at their centres"
expect "ok drag: moved by 40, 25"
expect "ok faults: off every row: 1 | between sites: 1 | beyond the rows' ends: 0 | overlapping pairs: 1 | over a fixed node: 0 | fixed nodes moved: 0 | not placed: 1 | wire length 80.5, not legal"
grep -q '^ok wheel: ' found.txt || fail "no wheel"
grep -q '^ok zoom: ' found.txt || fail "no zoom"

# The nodes' colours on at least three quarters of the drawn nodes' areas at
# the page's scale: m2 covers 30 of their 261, the edges take a little more.
pixels=$(sed -n "s/^ok canvas: \([0-9]*\) pixels of the nodes' colours, at most \([0-9]*\)$/\1 \2/p" found.txt)
[ -n "$pixels" ] || fail "no count of the nodes' pixels"
set -- $pixels
[ $(($1 * 4)) -ge $(($2 * 3)) ] || fail "the nodes cover $1 pixels of $2"
cat found.txt
echo "the design's view page passed in $($browser --version)"
