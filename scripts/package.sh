#!/usr/bin/env bash
# Builds the Debian package tavolen_<version>_<arch>.deb (Release) in
# build/package/ and prints its path as the last line. The rate host is a
# build setting, so a package is made for one host:
#   TAVOLEN_RATE_HOST=rates.example.org bash scripts/package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=${TAVOLEN_BUILD_ROOT:-build}/package
host=${TAVOLEN_RATE_HOST:-localhost}
jobs=${TAVOLEN_JOBS:-$(nproc)}

# The commit's time dates the package's release, so that two builds of one
# commit agree.
if [ -z "${SOURCE_DATE_EPOCH:-}" ] && epoch=$(git log -1 --format=%ct 2>/dev/null); then
  export SOURCE_DATE_EPOCH=$epoch
fi

# The host is always given, so that a host left in the build folder's cache
# by an earlier run never slips into this package.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DTAVOLEN_TESTS=OFF \
  -DCMAKE_INSTALL_PREFIX=/usr -DTAVOLEN_RATE_HOST="$host" >/dev/null
cmake --build "$build" -j"$jobs" --target tavolen >/dev/null
rm -f "$build"/tavolen_*.deb
(cd "$build" && cpack -G DEB >/dev/null)

debs=("$build"/tavolen_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "package.sh: no package was made" >&2; exit 1; }
echo "package for rate host $host:"
echo "${debs[0]}"
