#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS, 60 by default,
# starting from the committed corpus. A crash or a mismatch leaves its input
# as crash-* in the build folder: add it to tests/fuzz/corpus/TARGET/ so that
# CTest replays it from then on.
#
# `run.sh --repeatable` runs each target for a fixed number of inputs from a
# fixed seed instead (at most two minutes each), so that a run passes or
# fails the same way on every machine: what CI runs.
set -euo pipefail
repeatable=false
seconds=60
if [[ "${1:-}" == "--repeatable" ]]; then
  repeatable=true
  seconds=120
elif [[ -n "${1:-}" ]]; then
  seconds=$1
fi
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ORVALEN_FUZZ_BUILD:-$root/build-fuzz}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALEN_FUZZ=ON -DORVALEN_BUILD_TESTS=OFF
cmake --build "$build"

# Inputs per target for a repeatable run: well under a minute each here.
declare -A runs=([netlist_reader]=100000 [whole_run]=8000 [differential]=20000
                 [kit_readers]=300000 [kit_round_trip]=8000 [lefdef_readers]=200000
                 [verilog_reader]=200000)
for target in netlist_reader whole_run differential kit_readers kit_round_trip lefdef_readers \
              verilog_reader; do
  corpus="$build/corpus/$target"
  rm -rf "$corpus"
  mkdir -p "$corpus"
  cp "$root/tests/fuzz/corpus/$target/"* "$corpus/"
  limits=(-max_total_time="$seconds")
  if $repeatable; then
    limits+=(-seed=1 -runs="${runs[$target]}")
    echo "fuzzing $target for ${runs[$target]} inputs from seed 1"
  else
    echo "fuzzing $target for $seconds s"
  fi
  (cd "$build" && "./tests/fuzz/fuzz_$target" "${limits[@]}" -max_len=4096 \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus")
done
