#!/usr/bin/env bash
# Builds everything and runs every benchmark (the tests labelled "bench"), printing their figures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
ctest --test-dir build -L bench -V --timeout 1800
