#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need, and
# any further ones named as arguments.
set -euo pipefail

packages=(
  cmake g++ make clang libclang-rt-14-dev pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins
  libcurl4-openssl-dev libpugixml-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev libxml2-dev
  xvfb xauth xdotool x11-apps x11-utils imagemagick fonts-dejavu-core libfontconfig-dev
  dpkg-dev file desktop-file-utils appstream valgrind
  "$@"
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update
"${sudo[@]}" apt-get install -y "${missing[@]}"
