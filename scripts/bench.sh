#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them: the page reader against
# libxml2, the program's start-up against a bare Qt window and one with a
# label (wall time, and instructions under callgrind), and the list load with
# a conversion's main-thread part. Each ends with its "ratio" lines.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
# Beyond the build's packages, the benchmarks need: valgrind (callgrind
# counts the start-up's instructions).
bench_needs=(valgrind)
missing=()
for p in "${bench_needs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update
  "${sudo[@]}" apt-get install -y "${missing[@]}"
fi
build=build/bench
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVOLEN_BENCH=ON -DTAVOLEN_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
export QT_QPA_PLATFORM=offscreen
echo "== page reader"
"$build/bin/bench_html"
echo "== start-up"
"$build/bin/tavolen-startup-bench" "$build/bin/tavolen-startup-probe" "$build/bin/bare-startup-probe" \
  "$build/bin/label-startup-probe" 15 3
echo "== list load and conversion"
"$build/bin/tavolen-fill-bench" 21
