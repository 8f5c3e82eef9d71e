#!/usr/bin/env bash
# Installs what is missing, builds the program against the sample rate
# service on this machine, and starts both: the program once the service
# listens on TAVOLEN_SAMPLE_PORT (default 8765). The service's rates are
# sample data, not real exchange rates.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh

port=${TAVOLEN_SAMPLE_PORT:-8765}
cmake -S . -B build/run -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVOLEN_TESTS=OFF \
  -DTAVOLEN_RATE_HOST="127.0.0.1:$port"
cmake --build build/run -j"$(nproc)"

. scripts/service.sh
run_with_service build/run/bin/tavolen-sample-service "$port" build/run/bin/tavolen
