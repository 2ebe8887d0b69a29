#!/usr/bin/env bash
# From a Verilog design to a routed DEF and a picture, through Debian's open
# flow and orvalen:
#
#   examples/flow/run-flow.sh DESIGN.v TOP [OUTDIR]
#
# yosys synthesises TOP onto the OSU 0.18 um cells (OUTDIR/TOP.v), orvalen-kit
# floorplan lays out its rows and pins (TOP.floorplan.def), orvalen places the
# cells (TOP.placed.def, and TOP.svg drawn by orvalen-kit draw), qrouter
# routes them (TOP.routed.def, its log TOP.route.log), and routed_def.py checks
# the router's own word: the log's last "Final:" line says no route failed
# and the routed DEF has every net wired. Exits 1 when any step fails.
#
# ORVALEN_KIT names the kit (default: build/orvalen-kit of this tree, else
# orvalen-kit on the PATH); OSU_TECH the folder of osu018_stdcells.lef and
# .lib (default: where Debian's qflow-tech-osu018 puts them); UTILISATION
# the floorplan's (0.6); SEED the placer's (1).
set -euo pipefail

if [[ $# -lt 2 || $# -gt 3 ]]; then
  echo "usage: $0 DESIGN.v TOP [OUTDIR]" >&2
  exit 2
fi
design=$(realpath "$1")
top=$2
out=${3:-flow-$top}
here=$(cd "$(dirname "$0")" && pwd)
tech=${OSU_TECH:-/usr/share/qflow/tech/osu018}
lef=$tech/osu018_stdcells.lef
lib=$tech/osu018_stdcells.lib
kit=${ORVALEN_KIT:-}
if [[ -z $kit ]]; then
  if [[ -x $here/../../build/orvalen-kit ]]; then
    kit=$here/../../build/orvalen-kit
  else
    kit=orvalen-kit
  fi
fi
kit=$(command -v "$kit" || true)
for tool in yosys qrouter python3 "$kit"; do
  if ! command -v "$tool" >/dev/null; then
    echo "$0: ${tool:-orvalen-kit} is not installed" >&2
    exit 1
  fi
done
for file in "$lef" "$lib"; do
  if [[ ! -r $file ]]; then
    echo "$0: cannot read $file (install qflow-tech-osu018 or set OSU_TECH)" >&2
    exit 1
  fi
done
mkdir -p "$out"
cd "$out"

echo "== synthesis: $top.v"
yosys -q -l "$top.synth.log" -p "read_verilog $design; synth -top $top; \
  dfflibmap -liberty $lib; abc -liberty $lib; opt_clean; write_verilog -noattr $top.v"

echo "== floorplan: $top.floorplan.def"
"$kit" floorplan "$top.v" --lef "$lef" --top "$top" --utilisation "${UTILISATION:-0.6}" \
  -o "$top.floorplan.def"

echo "== placement: $top.placed.def"
"$kit" place "$top.floorplan.def" --lef "$lef" --seed "${SEED:-1}" -o "$top.placed.def"
"$kit" draw "$top.placed.def" --lef "$lef" -o "$top.svg" >/dev/null

echo "== routing: $top.routed.def"
cat > "$top.route.tcl" <<EOF
read_lef $lef
read_def $top.placed.def
qrouter::standard_route $top.routed.def false
quit
EOF
rm -f "$top.routed.def"
qrouter -nog -s "$top.route.tcl" > "$top.route.log" 2>&1 || true

echo "== check"
python3 "$here/routed_def.py" "$top.placed.def" "$top.routed.def" --log "$top.route.log"
