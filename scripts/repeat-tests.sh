#!/usr/bin/env bash
# Runs the plain and the ASan test suites N times (default 3), then both at
# once from their two build folders, each run with a TMPDIR of its own. Prints
# every test that failed in any run, with its output, and anything a run left
# in TMPDIR or /dev/shm. Exits non-zero if there was any.
#   scripts/repeat-tests.sh [N]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
scripts/deps.sh
. scripts/suites.sh

build_suite plain >/dev/null
build_suite asan >/dev/null

report=$(mktemp -d)
trap 'rm -rf "$report"' EXIT
problems=0

# run_once LABEL SUITE [CTEST ARGS]: one run; its failures go to the report.
run_once() {
  local label=$1 suite=$2
  shift 2
  local tmp shm_before
  tmp=$(mktemp -d)
  shm_before=$(ls -A /dev/shm)
  local rc=0
  TMPDIR=$tmp run_suite "$suite" "$suite" "$@" >"$report/$label.out" 2>&1 || rc=$?
  local left shm_new
  left=$(find "$tmp" -mindepth 1 -maxdepth 3 | sed "s|^$tmp/||")
  shm_new=$(comm -13 <(echo "$shm_before") <(ls -A /dev/shm))
  rm -rf "$tmp"
  local failed
  failed=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (.*)$/\1/p' "$report/$label.out")
  {
    [ "$rc" -eq 0 ] || [ -n "$failed" ] || echo "ctest ended with $rc"
    for t in $failed; do
      echo "--- failed: $t"
      # Its result line and the output ctest printed after it.
      awk -v t="$t" 'p && (/^ *Start +[0-9]+: / || / Test +#[0-9]+: /) {p=0}
                     index($0, ": " t " ") && / Test +#[0-9]+: / {p=1} p' \
        "$report/$label.out" | tail -n 80
    done
    [ -z "$left" ] || printf -- '--- left in TMPDIR:\n%s\n' "$left"
    [ -z "$shm_new" ] || printf -- '--- new in /dev/shm:\n%s\n' "$shm_new"
  } >"$report/$label.problems"
  if [ -s "$report/$label.problems" ]; then
    problems=$((problems + 1))
    echo "$label: PROBLEMS"
  else
    echo "$label: clean ($(grep -o '[0-9]*% tests passed.*' "$report/$label.out" | head -n 1))"
  fi
}

for ((i = 1; i <= runs; i++)); do
  run_once "plain-$i" plain
  run_once "asan-$i" asan
done

# Side by side: both suites at once, as two checkouts or CI jobs would.
run_once side-plain plain &
first=$!
run_once side-asan asan &
second=$!
wait "$first" || problems=$((problems + 1))
wait "$second" || problems=$((problems + 1))
# The background runs counted in their own shells; count their reports here.
problems=0
for f in "$report"/*.problems; do
  [ -s "$f" ] && problems=$((problems + 1))
done

for f in "$report"/*.problems; do
  [ -s "$f" ] || continue
  echo "=== $(basename "$f" .problems)"
  cat "$f"
done
total=$((2 * runs + 2))
echo "repeat-tests: $((total - problems)) of $total runs clean"
[ "$problems" -eq 0 ]
