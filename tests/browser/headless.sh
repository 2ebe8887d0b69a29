# What the browser tests share, sourced by each after `set -eu`: a headless
# chromium found (the test exits 77, skipped, without one), a scratch folder
# made the working folder and removed at the end, a failure told with what
# the page and the browser wrote, and a page opened and its DOM written out.
browser=
for name in chromium chromium-browser google-chrome; do
  if command -v "$name" > /dev/null 2>&1; then
    browser=$(command -v "$name")
    break
  fi
done
if [ -z "$browser" ]; then
  echo "no chromium found: skipped"
  exit 77
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

fail() {
  echo "FAIL: $*"
  echo "--- what the page wrote:"
  cat found.txt 2> /dev/null || true
  echo "--- the browser said:"
  tail -20 browser.log 2> /dev/null || true
  exit 1
}

# open_page FILE#FRAGMENT WIDTH,HEIGHT: the page's DOM, once its scripts have
# run, into dom.html.
open_page() {
  HOME=$work timeout 120 "$browser" --headless --no-sandbox --disable-gpu --no-first-run \
    --disable-extensions --user-data-dir="$work/profile" --window-size="$2" \
    --virtual-time-budget=5000 --dump-dom "file://$work/$1" \
    > dom.html 2> browser.log || fail "the browser failed"
}

# The lines the page's self-test wrote, into found.txt, held to the rules
# every self-test keeps: some lines, no script error, no failed check, done.
selftest_lines() {
  sed -n '/<pre id="selftest"/,/<\/pre>/p' dom.html | sed 's/<[^>]*>//g' > found.txt
  [ -s found.txt ] || fail "the page wrote no selftest"
  grep -q '^error' found.txt && fail "a script error"
  grep -q 'FAIL' found.txt && fail "a check of the page failed"
  grep -qx 'selftest done' found.txt || fail "the selftest did not finish"
}
