#!/usr/bin/env bash
# Runs the shell commands that README.md and docs/*.md show, so that none of
# them stops working unnoticed. The ```sh blocks of a file run in file order,
# each in bash with -euo pipefail, in a scratch folder of that file's own that
# holds a copy of examples/ and `build`, a link to BUILD_DIR: the commands run
# as a reader runs them from the top folder, and write nothing into the tree.
#   tests/docs/doc_commands.sh BUILD_DIR [FILE.md ...]
# Marks, each on the line right before a fence:
#   <!-- not run: REASON -->           the ```sh block below is left out
#   <!-- output of the block above --> the ```text block below must be the
#                                      standard output of the last block run
# A block that calls build/bench/ is left out when BUILD_DIR has no benchmarks
# (configured without -DORVALEN_BUILD_BENCH=ON).
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 BUILD_DIR [FILE.md ...]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
shift
top=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -eq 0 ]; then
  set -- "$top/README.md" "$top"/docs/*.md
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
blocks=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# Runs $work/block.sh, the block of $1 that starts at line $2, in folder $3.
run_block() {
  local file=$1 start=$2 scratch=$3 status=0
  if grep -q 'build/bench/' "$work/block.sh" && [ ! -x "$build/bench/orvalen-netgen" ]; then
    echo "skipped $file:$start: the build has no benchmarks"
    return
  fi
  blocks=$((blocks + 1))
  (cd "$scratch" && timeout 120 bash -euo pipefail "$work/block.sh") \
    < /dev/null > "$work/out" 2> "$work/err" || status=$?
  cp "$work/out" "$work/last-out"
  ran_before=yes
  if [ "$status" -ne 0 ]; then
    fail "$file:$start: the block ended with status $status"
    echo "--- the block:"
    cat "$work/block.sh"
    echo "--- its standard output (the end):"
    tail -20 "$work/out"
    echo "--- its standard error (the end):"
    tail -20 "$work/err"
  fi
}

run_file() {
  local path=$1 file scratch state=prose mark= line number=0 start=0
  file=${path#"$top"/}
  scratch=$work/$(echo "$file" | tr '/.' '__')
  mkdir "$scratch"
  cp -R "$top/examples" "$scratch/"
  ln -s "$build" "$scratch/build"
  ran_before=no
  while IFS= read -r line || [ -n "$line" ]; do
    number=$((number + 1))
    case $state in
      prose)
        if [[ $line == '```'* ]]; then
          start=$number
          case "$line:$mark" in
            '```sh:skip') state=skipped ;;
            '```sh:'*) state=sh; : > "$work/block.sh" ;;
            '```text:output') state=expected; : > "$work/expected" ;;
            *) state=other ;;
          esac
          if [ "$mark" = output ] && [ "$state" != expected ]; then
            fail "$file:$number: an output mark not followed by a \`\`\`text block"
          fi
          mark=
        else
          case $line in
            '<!-- not run:'*'-->') mark=skip ;;
            '<!-- output of the block above -->') mark=output ;;
            *) mark= ;;
          esac
        fi
        ;;
      sh | expected)
        if [[ $line == '```' ]]; then
          if [ "$state" = sh ]; then
            run_block "$file" "$start" "$scratch"
          elif [ "$ran_before" = no ]; then
            fail "$file:$start: an output shown before any block ran"
          elif ! diff -u "$work/expected" "$work/last-out" > "$work/diff"; then
            fail "$file:$start: the output shown is not what the block above prints"
            cat "$work/diff"
          fi
          state=prose
        elif [ "$state" = sh ]; then
          printf '%s\n' "$line" >> "$work/block.sh"
        else
          printf '%s\n' "$line" >> "$work/expected"
        fi
        ;;
      *)
        if [[ $line == '```' ]]; then
          state=prose
        fi
        ;;
    esac
  done < "$path"
  if [ "$state" != prose ]; then
    fail "$file:$start: a fence that is never closed"
  fi
}

for path in "$@"; do
  run_file "$(cd "$(dirname "$path")" && pwd)/$(basename "$path")"
done
if [ "$failures" -ne 0 ]; then
  echo "$failures of the documents' blocks and outputs failed"
  exit 1
fi
echo "the documents' commands ran: $blocks blocks in $# files"
