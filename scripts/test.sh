#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: a plain build,
# the Debian package's check, an ASan+UBSan build, a TSan build of the thread
# tests, and each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

jobs=$(nproc)
root=${TAVOLEN_BUILD_ROOT:-build}
log=$(mktemp)
trap 'rm -f "$log"' EXIT

configure_and_build() {
  local dir=$1
  shift
  cmake -S . -B "$root/$dir" "$@"
  cmake --build "$root/$dir" -j"$jobs"
}

run_ctest() {
  ctest --test-dir "$root/$1" --output-on-failure --no-tests=error -j"$jobs" "${@:2}" | tee -a "$log"
}

configure_and_build plain -DCMAKE_BUILD_TYPE=RelWithDebInfo
run_ctest plain

# The Debian package, built in Release, checked and run from an unpacked root.
TAVOLEN_BUILD_ROOT=$root TAVOLEN_JOBS=$jobs scripts/package.sh
scripts/check-package.sh "$root"/package/tavolen_*.deb

configure_and_build asan -DCMAKE_BUILD_TYPE=Debug -DTAVOLEN_SANITIZE=address,undefined
ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest asan

configure_and_build tsan -DCMAKE_BUILD_TYPE=Debug -DTAVOLEN_SANITIZE=thread
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest tsan -L thread

CC=clang CXX=clang++ configure_and_build fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVOLEN_FUZZ=ON -DTAVOLEN_TESTS=OFF
run_ctest fuzz

passed=0
failed=0
while read -r total; do
  passed=$((passed + total))
done < <(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log")
echo "tests: $passed passed, $failed failed"
