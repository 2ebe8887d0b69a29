#!/usr/bin/env bash
# The flow end to end on the repository's own design: synthesised by yosys
# onto the OSU 0.18 um cells, floorplanned and placed by orvalen-kit, routed
# by qrouter; passes only when the router's own output says every net was
# routed: its log's last "Final:" line and the wiring of each net in the
# routed DEF. Exits 77 (skipped) when yosys, qrouter or the library is
# missing.
#   tests/flow/flow_test.sh ORVALEN-KIT
set -euo pipefail
kit=$1
root=$(cd "$(dirname "$0")/../.." && pwd)
tech=${OSU_TECH:-/usr/share/qflow/tech/osu018}
for tool in yosys qrouter; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
if [[ ! -r $tech/osu018_stdcells.lef ]]; then
  echo "skipped: no OSU 0.18 um library in $tech"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ORVALEN_KIT=$kit "$root/examples/flow/run-flow.sh" "$root/examples/flow/mac_pipe.v" mac_pipe \
  "$work/flow"
# The router's last word, read here too, apart from the checker.
final=$(grep '^Final:' "$work/flow/mac_pipe.route.log" | tail -n 1)
if [[ $final != "Final: No failed routes!" ]]; then
  echo "the router's log ends with: ${final:-no Final: line}" >&2
  exit 1
fi
cells=$(grep -c ' + PLACED ' "$work/flow/mac_pipe.placed.def" || true)
echo "placed and routed $cells cells"
if (( cells < 2000 )); then
  echo "the synthesised design has $cells cells, fewer than the 2,000 it should" >&2
  exit 1
fi
