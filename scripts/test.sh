#!/usr/bin/env bash
# Builds everything and runs every test except the benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --test-dir build -LE bench --output-on-failure -j "$(nproc)"
