#!/usr/bin/env bash
# Runs the program under Xvfb against the sample rate service, converts one
# amount through the keyboard and writes a screenshot of the window.
#   scripts/screenshot.sh [OUTPUT.png]   (default docs/screenshot.png)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
out=${1:-docs/screenshot.png}
port=${TAVOLEN_SAMPLE_PORT:-8766}
build=build/screenshot

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVOLEN_TESTS=OFF \
  -DTAVOLEN_RATE_HOST="127.0.0.1:$port" >/dev/null
cmake --build "$build" -j"$(nproc)" --target tavolen tavolen-sample-service >/dev/null

home=$(mktemp -d)
. scripts/started.sh
trap 'end_started "$home"' EXIT

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 640x480x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
export DISPLAY=$display HOME=$home XDG_CONFIG_HOME=$home/config
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$build/bin/tavolen-sample-service" "$port" >/dev/null &
pids+=($!)
"$build/bin/tavolen" &
pids+=($!)

window=$(xdotool search --sync --name "^Tavolen Converter$" | head -n 1)
# The lists load half a second after start; give them time to fill.
sleep 2
# Into the amount box, a new amount; Tab to each list and pick a currency by
# typing its name; back to the amount box and Enter.
xdotool mousemove --window "$window" 178 82 click 1
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 50 "250"
xdotool key Tab
xdotool type --delay 50 "Euro"
xdotool key Tab
xdotool type --delay 50 "Japan"
xdotool key shift+Tab shift+Tab Return
sleep 1.5
mkdir -p "$(dirname "$out")"
import -window "$window" "$out"
echo "screenshot written to $out"
