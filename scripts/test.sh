#!/usr/bin/env bash
# Builds everything and runs every test except the benchmarks and the slow tests (label slow:
# real programs and servers; CI runs them as a stage of their own) and the optional check against
# the coding agents themselves (label agents: it installs them from npm).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
ctest --test-dir build -LE '^(bench|slow|agents)$' --output-on-failure -j "$(nproc)"
