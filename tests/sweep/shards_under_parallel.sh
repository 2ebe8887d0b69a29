#!/usr/bin/env bash
# One sweep split into shards run by GNU parallel, the tables merged, against
# the same sweep in one process: the same rows (apart from the seconds
# column) and the same best report (apart from its running-time line).
#   tests/sweep/shards_under_parallel.sh ORVALEN_KIT [SHARDS]
set -euo pipefail
kit=$(realpath "$1")
shards=${2:-4}
top=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

"$kit" import-bookshelf "$top/examples/bbb/bbb.aux" -o bbb.net --map bbb.map > /dev/null
seeds=1-40
arguments=(bbb.net 2000 20 1.05)

"$kit" sweep "${arguments[@]}" --seeds "$seeds" --table whole.csv --best whole.report > whole.txt
parallel --halt now,fail=1 "$kit" sweep "${arguments[@]}" --seeds "$seeds" \
  --shard {}/"$shards" --jobs 2 --table shard-{}.csv ::: $(seq 1 "$shards") > /dev/null
"$kit" sweep-merge shard-*.csv --table merged.csv --best merged.report > merged.txt

# The seconds are the sixth column; no field of these tables holds a comma.
without_seconds() { awk -F, 'BEGIN { OFS = "," } NR > 1 { $6 = "-" } { print }' "$1"; }
without_running_time() { grep -v '^Running time of Orvalen: ' "$1"; }

fail() { echo "shards under GNU parallel: $1" >&2; exit 1; }
[ "$(wc -l < merged.csv)" -eq 41 ] || fail "the merged table does not hold 40 rows"
diff <(without_seconds whole.csv) <(without_seconds merged.csv) > /dev/null ||
  fail "the merged table differs from the single sweep's"
diff <(without_running_time whole.report) <(without_running_time merged.report) > /dev/null ||
  fail "the best report of the merge differs from the single sweep's"
diff <(echo "tables: $shards"; cat whole.txt) merged.txt > /dev/null ||
  fail "the summary of the merge differs from the single sweep's"
echo "shards under GNU parallel: $shards shards merged equal one sweep of seeds $seeds"
