#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: a plain build,
# the Debian package's check, an ASan+UBSan build, a TSan build of the thread
# tests, and each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
. scripts/suites.sh

log=$(mktemp)
trap 'rm -f "$log"' EXIT

build_suite plain
run_suite plain plain | tee -a "$log"

# The Debian package, built in Release, checked and run from an unpacked root.
TAVOLEN_BUILD_ROOT=$root TAVOLEN_JOBS=$jobs scripts/package.sh
scripts/check-package.sh "$root"/package/tavolen_*.deb | tee -a "$log"

build_suite asan
run_suite asan asan | tee -a "$log"

build_suite tsan
run_suite tsan tsan -L thread | tee -a "$log"

build_suite fuzz
run_suite fuzz fuzz | tee -a "$log"

passed=0
failed=0
while read -r total; do
  passed=$((passed + total))
done < <(sed -n -e 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' \
              -e 's/^package check: \([0-9]*\) checks passed$/\1/p' "$log")
echo "tests: $passed passed, $failed failed"
