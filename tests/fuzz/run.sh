#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS, 60 by default,
# starting from the committed corpus. A crash or a mismatch leaves its input
# as crash-* in the build folder: add it to tests/fuzz/corpus/TARGET/ so that
# CTest replays it from then on.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${ORVALEN_FUZZ_BUILD:-$root/build-fuzz}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVALEN_FUZZ=ON -DORVALEN_BUILD_TESTS=OFF
cmake --build "$build"

for target in netlist_reader whole_run differential kit_readers kit_round_trip; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus"
  cp "$root/tests/fuzz/corpus/$target/"* "$corpus/"
  echo "fuzzing $target for $seconds s"
  (cd "$build" && "./tests/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len=4096 \
    -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "$corpus")
done
